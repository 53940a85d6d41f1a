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

FMT_BEGIN_NAMESPACE
namespace detail {
template auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;
template auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl(locale_ref) -> char;
}  // namespace detail
FMT_END_NAMESPACE
