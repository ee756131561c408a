// Parsing a 10 MiB installation-database-like document into XmlReaderNode, against bare rapidxml
// (parse<0> into a fresh copy of the UTF-8 text, the floor that our nodes are built on). Our side
// starts from the String, as its callers do, so it pays the conversion to UTF-8, the nesting check
// and the tree of nodes. Printed at the end: our time / rapidxml's (target: 2x or less).
// Also printed, for orientation: printing a 100,000-element writer tree against rapidxml's printer
// on the same tree.

#include "bench/support/ratioreporter.h"
#include "ostrellib/io/xmlnode.h"

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

std::string databaseText(size_t targetBytes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Database version=\"2\" product=\"Renderer\">\n";
    for (int component = 0; text.size() < targetBytes; ++component) {
        text += "\t<Component name=\"component" + std::to_string(component) + "\" version=\"5.1." +
                std::to_string(component % 17) + "\" installed=\"true\">\n";
        for (int file = 0; file < 12; ++file) {
            text += "\t\t<File size=\"" + std::to_string(component * 977 + file * 13) + "\" hash=\"" +
                    std::to_string(0x9E3779B9u * uint32_t(component * 12 + file)) +
                    "\">C:/Program Files/Ostrel/Renderer/plugins/component" + std::to_string(component) + "/file" +
                    std::to_string(file) + ".dll</File>\n";
        }
        text += "\t\t<Registry key=\"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer/c" + std::to_string(component) +
                "\" value=\"&quot;on&quot;\"/>\n\t</Component>\n";
    }
    return text + "</Database>\n";
}

const std::string& utf8Text() {
    static const std::string text = databaseText(size_t(10) << 20);
    return text;
}

const String& documentText() {
    static const String text = String::fromUtf8(utf8Text().c_str());
    return text;
}

void ourParse(benchmark::State& state) {
    const String& text = documentText();
    for (auto _ : state) {
        XmlReaderNode document(text);
        if (document.isEmpty())
            state.SkipWithError("did not parse");
        benchmark::DoNotOptimize(document.getFirstChild());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8Text().size()));
}

void rapidxmlParse(benchmark::State& state) {
    const std::string& text = utf8Text();
    std::vector<char> buffer(text.size() + 1);
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1); // the parse writes into its text
        auto* document = new rapidxml::xml_document<char>();
        document->parse<0>(buffer.data());
        benchmark::DoNotOptimize(document->first_node());
        delete document;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

XmlWriterNode writerTree() {
    XmlWriterNode root(String(u"Database"), String());
    root.addAttribute(String(u"version"), String(u"2"));
    for (int i = 0; i < 10000; ++i) {
        XmlWriterNode& component = root.addChild(String(u"Component"), String());
        component.addAttribute(String(u"name"), String(std::to_wstring(i).c_str()));
        for (int k = 0; k < 9; ++k)
            component.addChild(String(u"File"), String(u"C:/Program Files/Ostrel/a.dll")).addAttribute(String(u"size"), String(u"12345"));
    }
    return root;
}

void ourPrint(benchmark::State& state) {
    const XmlWriterNode root = writerTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(root.toString(true));
}

void rapidxmlPrint(benchmark::State& state) {
    const std::string text = writerTree().toString(true).toUtf8().get();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    auto* document = new rapidxml::xml_document<char>();
    document->parse<0>(buffer.data());
    for (auto _ : state) {
        std::string out;
        rapidxml::print(std::back_inserter(out), *document->first_node(), 0);
        benchmark::DoNotOptimize(out);
    }
    delete document;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("parse/rapidxml", rapidxmlParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse/XmlReaderNode", ourParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("print/rapidxml", rapidxmlPrint)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("print/XmlWriterNode", ourPrint)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nparse 10 MiB into XmlReaderNode / bare rapidxml parse<0>: %.2fx (target 2x or less)\n",
                reporter.ratio("parse/XmlReaderNode", "parse/rapidxml").value_or(0.0));
    std::printf("print 100,000 elements, XmlWriterNode::toString / rapidxml print: %.2fx\n",
                reporter.ratio("print/XmlWriterNode", "print/rapidxml").value_or(0.0));
    benchmark::Shutdown();
    return 0;
}
