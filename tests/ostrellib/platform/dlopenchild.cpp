// Loads the library named by its argument at run time, as a program that was not linked against it
// does.

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 99;
    void* library = ::dlopen(argv[1], RTLD_NOW);
    std::printf("%s\n", library ? "loaded" : ::dlerror());
    return library ? 0 : 2;
}
