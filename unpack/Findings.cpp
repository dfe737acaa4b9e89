/*
 * Gathers what a result holds against its containers and sources as pointers, copying nothing, so
 * the result must outlive its Findings.
 */
#include "unpack/Findings.h"

namespace krm {

namespace {

void AddProblem(const CheckedContainer& container, Findings& f) {
  if (!container.Valid()) f.problems.push_back({.container = &container});
}

void AddWarnings(const CheckedContainer& container, Findings& f) {
  for (const ContainerWarning& w : container.warnings) f.warnings.push_back({&container, &w});
}

}  // namespace

Findings FindingsOf(const CheckedContainer& container) {
  Findings f;
  AddProblem(container, f);
  AddWarnings(container, f);
  return f;
}

Findings FindingsOf(const VerifyResult& r) {
  // The container's own problem goes in ahead of the source's, so a reader of the first problem
  // gets the container's when both failed.
  Findings f = FindingsOf(r.container);
  if (r.failedSource) {
    const std::size_t source = static_cast<std::size_t>(BankOf(r.failedSource->source));
    f.problems.push_back({.source = &r.sources[source], .error = &r.failedSource->error});
  }
  return f;
}

Findings FindingsOf(const CompareResult& r) {
  Findings f;
  AddProblem(r.older, f);
  AddProblem(r.newer, f);
  AddWarnings(r.older, f);
  AddWarnings(r.newer, f);
  return f;
}

}  // namespace krm
