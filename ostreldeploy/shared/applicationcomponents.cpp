/*
 * Gives the three programs their folder, display name and initial selection; what they do when
 * installed is in applicationinstall.cpp.
 */
#include "ostreldeploy/shared/applicationcomponents.h"

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostrellib/io/standardpaths.h"

namespace Ostrel {

namespace {

// The folder is looked up anew for each component built, so a failed lookup throws before the
// Component base exists.
Io::Path programFolder(const char16_t* name) {
    return requireStandardFolder(Io::StandardPaths::programFiles64bit()) / String(u"Ostrel") / String(name);
}

} // namespace

DrServerComponent::DrServerComponent() : Component(true, programFolder(u"DR Server")) {}

String DrServerComponent::getDisplayName() const { return String(u"DR Server"); }

StandaloneComponent::StandaloneComponent() : Component(true, programFolder(u"Standalone")) {}

String StandaloneComponent::getDisplayName() const { return String(u"Standalone"); }

ImageEditorComponent::ImageEditorComponent() : Component(true, programFolder(u"Image Editor")) {}

String ImageEditorComponent::getDisplayName() const { return String(u"Image Editor"); }

} // namespace Ostrel
