#pragma once

class QColor;
class QPalette;

namespace jk::app {

// The built-in dark look, used until a skin is loaded. The main window's panels and every other
// window of the program share these colours, so no window mixes dark text rules with a light
// platform background.
namespace colours {
inline constexpr const char* kPanel = "#2b2f36";
inline constexpr const char* kList = "#000000";
inline constexpr const char* kListText = "#a6cbf0"; // the factory list font colour
inline constexpr const char* kHeader = "#1c1f24";
inline constexpr const char* kText = "#e3e8ee";
inline constexpr const char* kDisabledText = "#7f8894";
inline constexpr const char* kButton = "#3a414b";
inline constexpr const char* kHighlight = "#2f6fb3";
inline constexpr const char* kBorder = "#3c4a5a";
// The player panel's displays: marquees, time digits, lamps, gauges and spectrum.
inline constexpr const char* kDisplay = "#0d1116";
inline constexpr const char* kDisplayText = "#d8ecff";
inline constexpr const char* kDigitLit = "#62d2ff";
inline constexpr const char* kDigitUnlit = "#16262f";
inline constexpr const char* kLampOff = "#1b2128";
inline constexpr const char* kLampLit = "#3bd46c";
inline constexpr const char* kLampArmed = "#f2a431";
inline constexpr const char* kLampDelay = "#4aa3ff";
inline constexpr const char* kLampStop = "#f05454";
inline constexpr const char* kLevel = "#3bd46c";
inline constexpr const char* kLevelHigh = "#f2d231";
inline constexpr const char* kOverload = "#ff3b3b";
inline constexpr const char* kSpectrum = "#62d2ff";
} // namespace colours

// The dark palette every window of the program starts from.
QPalette ProgramPalette();

// Puts the Fusion style (which draws every control from the palette) and ProgramPalette on the
// whole application. Call after the QApplication exists; calling it again changes nothing.
void ApplyProgramColours();

// The contrast ratio of two colours as the web accessibility guidelines define it (1 to 21);
// text needs at least 4.5.
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace jk::app
