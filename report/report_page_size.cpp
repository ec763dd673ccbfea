#include "report/report_page_size.h"

#include <QtGlobal>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#elif defined(__GLIBC__)
#include <langinfo.h>
#endif

namespace motion {
namespace {

// Where a locale without a stated paper height is taken to print on Letter: the territories whose
// locales in the C library say 279 mm.
bool letter_territory(QLocale::Territory territory) {
  switch (territory) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::Philippines:
    case QLocale::PuertoRico:
    case QLocale::CostaRica:
    case QLocale::Guatemala:
    case QLocale::Nicaragua:
    case QLocale::Panama:
    case QLocale::ElSalvador:
    case QLocale::DominicanRepublic:
      return true;
    default:
      return false;
  }
}

#ifndef _WIN32
// The locale name the C library would take for LC_PAPER: the first of LC_ALL, LC_PAPER and LANG
// that is set and not empty.
std::string paper_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::optional<int> stated_paper_height(const std::string& name) {
#ifdef __GLIBC__
  // A locale of its own, so that the program's LC_PAPER (and anything that reads it) is left
  // alone. A locale that is not installed states nothing.
  const locale_t paper = newlocale(LC_PAPER_MASK, name.c_str(), locale_t(0));
  if (paper == locale_t(0)) return std::nullopt;
  const char* height = nl_langinfo_l(_NL_PAPER_HEIGHT, paper);
  // The item is an int, handed back in the pointer's place.
  const int millimetres = static_cast<int>(reinterpret_cast<std::intptr_t>(height));
  freelocale(paper);
  if (millimetres <= 0) return std::nullopt;
  return millimetres;
#else
  (void)name;
  return std::nullopt;
#endif
}
#endif

}  // namespace

QPageSize::PageSizeId report_page_size_for(std::optional<int> paper_height_mm,
                                           const QLocale& locale) {
  if (paper_height_mm) return *paper_height_mm == 279 ? QPageSize::Letter : QPageSize::A4;
  return letter_territory(locale.territory()) ? QPageSize::Letter : QPageSize::A4;
}

QPageSize::PageSizeId report_page_size() {
#ifdef _WIN32
  // LOCALE_IPAPERSIZE: 1 is Letter, 9 is A4 (and others for legal and the like).
  DWORD paper = 0;
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                      reinterpret_cast<LPWSTR>(&paper), sizeof paper / sizeof(wchar_t)) > 0)
    return paper == 1 ? QPageSize::Letter : QPageSize::A4;
  return report_page_size_for(std::nullopt, QLocale::system());
#else
  const std::string name = paper_locale_name();
  // "en_US.UTF-8@euro" names the locale en_US for QLocale.
  const std::string language_territory = name.substr(0, name.find_first_of(".@"));
  return report_page_size_for(stated_paper_height(name),
                              QLocale(QString::fromStdString(language_territory)));
#endif
}

}  // namespace motion
