#pragma once
// The refusals of the money flows (sale, purchase, service order, payment, cash top-up): each flow
// states its refusals once, as a table in the order the flow tries them, and answers a refusal
// from its entry. A refusal turns the request down on what it asks for or on the rows it finds,
// before the flow has written anything that stays (the caller rolls back). Each flow marks the one
// point past which it refuses nothing: what can still fail there is a statement (its own text, or
// the transaction's), which is a failure, not a refusal, and is in no table.
// The routes answer every refusal of these tables with the error envelope and status 400
// (responses::ErrorMessage); the entry's status says so for the tests that walk the tables.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kb::flows {

inline constexpr int kRefusedStatus = 400;

// One refusal: the flow's step (an enumerator of the flow's own enum, whose order is the table's),
// what the request did (the name the tests give their case), and the answer's text. A text that
// quotes the request holds kQuoted where the quoted value goes.
template <class Step>
struct Refusal {
  static constexpr std::string_view kQuoted = "{}";
  Step step;
  const char* name;
  const char* text;
  int status = kRefusedStatus;

  // The answer's text, with `quoted` in the place kQuoted holds.
  std::string Text(std::string_view quoted = {}) const {
    std::string out(text);
    if (auto at = out.find(kQuoted); at != std::string::npos) out.replace(at, kQuoted.size(), quoted);
    return out;
  }
};

// A flow's refusals in the order it tries them: entry i is the refusal of the enumerator of value i
// (checked where the table is made: static_assert(table.InStepOrder())).
template <class Step, std::size_t N>
struct RefusalTable {
  std::array<Refusal<Step>, N> entries;

  constexpr const Refusal<Step>& operator[](Step step) const { return entries[static_cast<std::size_t>(step)]; }
  constexpr auto begin() const { return entries.begin(); }
  constexpr auto end() const { return entries.end(); }
  static constexpr std::size_t size() { return N; }
  constexpr bool InStepOrder() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (static_cast<std::size_t>(entries[i].step) != i) return false;
    }
    return true;
  }

  // What a lower layer answered, as this flow answers it: the text of the refusal among `steps`
  // whose text it is, or the answer unchanged (a failed statement is no refusal).
  std::string AnswerText(const std::string& answered, std::initializer_list<Step> steps) const {
    for (Step step : steps) {
      if (answered == (*this)[step].text) return (*this)[step].Text();
    }
    return answered;
  }
  // The same as a failed Result<R>.
  template <class R>
  Result<R> Answer(const std::string& answered, std::initializer_list<Step> steps) const {
    return Fail<R>(AnswerText(answered, steps));
  }
};

// The refusal as a failed Result<R>, or as a failed Status.
template <class R, class Step>
Result<R> Refuse(const Refusal<Step>& refusal, std::string_view quoted = {}) {
  return Fail<R>(refusal.Text(quoted));
}
template <class Step>
Status Refuse(const Refusal<Step>& refusal, std::string_view quoted = {}) {
  return Fail(refusal.Text(quoted));
}

}  // namespace kb::flows
