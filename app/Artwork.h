#pragma once
#include <array>
#include <string>
#include <string_view>

// The application's drawings and fixed wordings: the logo of the title screen
// (and its plain form in the log), the log's banner texts, the closing banner.
namespace app {

inline constexpr size_t kLogoLines = 8;
inline constexpr size_t kLogoWidth = 77;  // visible characters, without the @X codes
inline constexpr size_t kBannerArtLines = 9;

// Title line and credit of the status bar's about page.
inline constexpr std::string_view kTitleLine = " Varnoll v1.o5 for Pc-Express v1.3o+";
inline constexpr std::string_view kTitleCredit = " - applications by the Varnoll workshop";

// Each line switches colours with @X codes inside it.
extern const std::array<std::string_view, kLogoLines> kLogo;
// The same drawing without codes, moved one column right to sit under the log's box.
extern const std::array<std::string_view, kLogoLines> kLogLogo;

inline constexpr std::string_view kLogAnnouncement = "a new member application, from the Varnoll workshop";
inline constexpr std::string_view kLogSlogan = "\"every board is only as good as the people on it\"";
inline constexpr std::string_view kLogCredit1 = "Varnoll v1.o5 - membership applications for Pc-Express boards";
inline constexpr std::string_view kLogCredit2 = "filled in on-line, read by the sysop, answered by the group";
// 76 characters between the box's two bars.
inline constexpr std::string_view kLogBoxMiddle =
    "      Varnoll v1.o5  *  made by the Varnoll workshop  *  keep it real       ";
static_assert(kLogBoxMiddle.size() == 76);

inline constexpr std::string_view kBannerDoorLine =
    "       Varnoll v1.o5 is a Pc-Express door brought to you by the Varnoll workshop";
// Dark grey; the last line names the makers.
extern const std::array<std::string_view, kBannerArtLines> kBannerArt;
inline constexpr std::string_view kBannerCredit =
    "       Thanks for applying - the sysop reads every application by hand.";

}  // namespace app
