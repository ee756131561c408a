#pragma once

// Ostrel::InstallerGuiAndFileLogger: the setup log of the wizard. Messages go to the install log
// file through the base and to the Install screen's colour log in the level's colour (grey,
// orange, red); status texts replace the last line there. Any thread may log: the colour log
// queues what it is given.

#include "ostreldeploy/shared/installerlogger.h"

#include <wx/colour.h>

#include <cstdint>

namespace Ostrel {

class ColoredTextControl;

class InstallerGuiAndFileLogger : public InstallerLogger {
public:
    explicit InstallerGuiAndFileLogger(ColoredTextControl& control) : m_control(&control) {}

    void setStatus(const String& text) override;
    bool showsStatus() const override { return true; }
    // A level outside 0..2 is a STOP error.
    void display(const String& text, int32_t level) override;

    static wxColour levelColour(int32_t level);

private:
    ColoredTextControl* m_control;
};

} // namespace Ostrel
