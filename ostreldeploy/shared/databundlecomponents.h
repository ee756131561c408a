#pragma once

// The product's data folders: the LUT and IES bundles (from the data pack) and the NVIDIA AI
// denoiser libraries and the material library (downloaded as additional packs first). Each takes
// its folder from the standard bundle folders and throws that function's error when it has none.
// All are selected when built but the denoiser, which is selected when an NVIDIA adapter is
// present.

#include "ostreldeploy/shared/plugindescriptor.h"

namespace Ostrel {

// "LUT bundle" in the LUT bundle folder.
class LutComponent : public Component {
public:
    LutComponent();
    String getDisplayName() const override;
    void copyFiles(IInstallContext& context) override;
};

// "IES bundle" in the IES bundle folder.
class IesComponent : public Component {
public:
    IesComponent();
    String getDisplayName() const override;
    void copyFiles(IInstallContext& context) override;
};

// "NVIDIA AI Denoiser", identifier "NvidiaAiDenoiser", in the denoiser data folder.
class OptixLibrariesComponent : public Component {
public:
    OptixLibrariesComponent();
    String getDisplayName() const override;
    String getIdentifier() const override;
    Optional<String> getVersion(IInstallContext& context) override;
    void copyFiles(IInstallContext& context) override;
};

// "Material Library", identifier "MaterialLibrary", in the material bundle folder.
class MaterialLibraryComponent : public Component {
public:
    MaterialLibraryComponent();
    String getDisplayName() const override;
    String getIdentifier() const override;
    Optional<String> getVersion(IInstallContext& context) override;
    void copyFiles(IInstallContext& context) override;
};

} // namespace Ostrel
