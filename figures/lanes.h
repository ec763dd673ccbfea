#pragma once

// Sums and extremes of many terms kept in four lanes side by side: term i goes to lane i % 4, and
// the lanes are combined at the end. Each addition then waits only for the one four terms back,
// not for the one before it, and the compiler may put two lanes into one vector register. The
// order of the additions is fixed, so the result is the same on every run and every machine.
//
// The templates are declared inline so that the compiler puts them into the loops that use them
// (and their lanes into registers) also where those loops are in functions other files can call,
// as the figures' moments, passes and percentiles are; left to its own size limits, it calls them
// once a block instead.

#include <cstddef>

namespace motion::lanes {

inline constexpr std::size_t width = 4;

// The sum of term(i) for i in [0, count).
template <typename each_term>
inline double sum(std::size_t count, const each_term& term) {
  // Four named lanes rather than an array, so that they stay in registers.
  double l0 = 0, l1 = 0, l2 = 0, l3 = 0;
  std::size_t i = 0;
  for (; i + width <= count; i += width) {
    l0 += term(i);
    l1 += term(i + 1);
    l2 += term(i + 2);
    l3 += term(i + 3);
  }
  if (i < count) l0 += term(i++);
  if (i < count) l1 += term(i++);
  if (i < count) l2 += term(i++);
  return (l0 + l1) + (l2 + l3);
}

// The number of i in [0, count) for which test(i) holds.
template <typename each_test>
inline std::size_t count_if(std::size_t count, const each_test& test) {
  std::size_t l0 = 0, l1 = 0, l2 = 0, l3 = 0;
  std::size_t i = 0;
  for (; i + width <= count; i += width) {
    l0 += test(i) ? 1 : 0;
    l1 += test(i + 1) ? 1 : 0;
    l2 += test(i + 2) ? 1 : 0;
    l3 += test(i + 3) ? 1 : 0;
  }
  for (; i < count; ++i) l0 += test(i) ? 1 : 0;
  return (l0 + l1) + (l2 + l3);
}

namespace detail {
// The extreme of `start` and term(i) for i in [0, count), `keep(held, t)` choosing between two.
template <typename each_term, typename chooser>
inline double extreme(double start, std::size_t count, const each_term& term, const chooser& keep) {
  double l0 = start, l1 = start, l2 = start, l3 = start;
  std::size_t i = 0;
  for (; i + width <= count; i += width) {
    l0 = keep(l0, term(i));
    l1 = keep(l1, term(i + 1));
    l2 = keep(l2, term(i + 2));
    l3 = keep(l3, term(i + 3));
  }
  for (; i < count; ++i) l0 = keep(l0, term(i));
  return keep(keep(l0, l1), keep(l2, l3));
}
}  // namespace detail

// The largest of `start` and term(i) for i in [0, count). A NaN term is passed over: it is never
// greater than what a lane holds.
template <typename each_term>
inline double max(double start, std::size_t count, const each_term& term) {
  return detail::extreme(start, count, term,
                         [](double held, double t) { return t > held ? t : held; });
}

// The least of `start` and term(i) for i in [0, count); a NaN term is passed over.
template <typename each_term>
inline double min(double start, std::size_t count, const each_term& term) {
  return detail::extreme(start, count, term,
                         [](double held, double t) { return t < held ? t : held; });
}

}  // namespace motion::lanes
