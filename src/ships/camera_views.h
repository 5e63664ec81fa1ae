#pragma once
// The names of the chase camera's three views, in the order of its presets: the settings window's
// toolbar shows them, the camera is set by their index.
#include <array>
#include <string>

inline const std::array<std::string, 3> CameraViewNames{"Ближний", "Обычный", "Сверху"};
