#pragma once

// A window's place and size as `xdotool getwindowgeometry --shell` prints them.

#include <cstdlib>
#include <sstream>
#include <string>

namespace Ostrel::Test {

struct WindowGeometry {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

// Reads the X=, Y=, WIDTH= and HEIGHT= lines; a missing one stays -1.
inline WindowGeometry parseWindowGeometry(const std::string& shellOutput) {
    WindowGeometry geometry;
    std::istringstream lines(shellOutput);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X")
            geometry.x = value;
        else if (key == "Y")
            geometry.y = value;
        else if (key == "WIDTH")
            geometry.width = value;
        else if (key == "HEIGHT")
            geometry.height = value;
    }
    return geometry;
}

} // namespace Ostrel::Test
