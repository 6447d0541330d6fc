/*
 * Gives GoogleTest a text form for the check records, so a failed comparison shows fields instead
 * of raw bytes. GoogleTest finds a PrintTo overload through the namespace of its argument, so each
 * one must stay in the namespace of the type it prints.
 */
#pragma once

// Readable failure messages for the check records.

#include <ostream>
#include <string>
#include <variant>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/Insight.h"
#include "qvnkit/checks/PiiFinding.h"
#include "qvnkit/checks/TextEdit.h"

namespace qvn {

inline void PrintTo(const PiiFinding& finding, std::ostream* out) {
  *out << toString(finding.type) << " " << finding.count;
}

inline void PrintTo(const TextEdit& edit, std::ostream* out) {
  *out << "[" << edit.start << ", " << edit.end << ") \"" << edit.original << "\" -> \""
       << edit.replacement << "\"";
}

inline void PrintTo(const Insight& insight, std::ostream* out) {
  *out << toString(insight.kind) << " \"" << insight.title << "\" / \"" << insight.detail
       << "\" / ";
  // get_if yields null when the action holds another alternative, so the last branch takes the
  // actions without data of their own and prints their label.
  if (const auto* redact = std::get_if<Insight::Redact>(&insight.action)) {
    *out << "redact(";
    for (const auto type : redact->types) *out << toString(type) << " ";
    *out << ")";
  } else if (const auto* ask = std::get_if<Insight::Ask>(&insight.action)) {
    *out << "ask(" << ask->prompt << ")";
  } else {
    *out << insight.actionLabel();
  }
}

namespace icutext {
inline void PrintTo(const Span& span, std::ostream* out) {
  *out << "[" << span.start << ", " << span.end << ")";
}
}  // namespace icutext

}  // namespace qvn
