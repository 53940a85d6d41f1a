// fmt's compiled part, for the statically linked command: Debian ships fmt as a shared library
// only, so the command builds it from the package's own implementation header, with the
// instantiations that the header leaves to fmt's library.
//
// Nothing the command prints is formatted by locale (no `{:L}` field) and it sets no
// global locale, so the classic locale's answers are given without std::locale: no thousands
// separator and a '.' point. Asking std::locale would link in libstdc++'s facets and the C
// library's wide-character code behind them, 0.5 MB of code among which start-up runs.
#define FMT_STATIC_THOUSANDS_SEPARATOR 0
#include <fmt/format-inl.h>

// Named by their qualified names, as these are fmt's own templates.
template auto fmt::detail::dragonbox::to_decimal(float x) noexcept -> fmt::detail::dragonbox::decimal_fp<float>;
template auto fmt::detail::dragonbox::to_decimal(double x) noexcept -> fmt::detail::dragonbox::decimal_fp<double>;
template auto fmt::detail::thousands_sep_impl(fmt::detail::locale_ref) -> fmt::detail::thousands_sep_result<char>;
template auto fmt::detail::decimal_point_impl(fmt::detail::locale_ref) -> char;
