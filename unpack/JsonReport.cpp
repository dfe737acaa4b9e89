#include "unpack/JsonReport.h"

#include <nlohmann/json.hpp>

#include "unpack/Banks.h"
#include "unpack/Report.h"
#include "unpack/TextFormat.h"

namespace krm::report {

namespace {

// Keys in the order written, as the README lists them.
using Json = nlohmann::ordered_json;

// files: {"container", name}, or {"old", name} and {"new", name} for --compare.
Json Head(std::initializer_list<std::pair<const char*, const std::string&>> files, bool valid,
          const Findings& findings) {
  Json j = Json::object();
  for (const auto& [key, name] : files) j[key] = name;
  j["valid"] = valid;
  j["fault"] = findings.problems.empty() ? Json(nullptr) : Json(findings.problems.front());
  j["warnings"] = findings.warnings;
  return j;
}

// One object per line; names that are not UTF-8 (a Latin-1 file name, say)
// have their odd bytes replaced, as JSON holds Unicode text only.
std::string Dump(const Json& j) {
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += text::Format("%02X", bytes[i]);
  return text;
}

std::string BlockHex(const SignatureBlock& block) {
  return Hex(block.data(), block.size());
}

Json Differences(const ImageDifference* d) {
  if (d == nullptr) return nullptr;
  Json runs = Json::array();
  for (const DifferenceRun& r : d->runs) {
    runs.push_back({{"bank", r.bank}, {"first", r.first}, {"last", r.last}, {"bytes", r.Bytes()}});
  }
  return runs;
}

}  // namespace

std::string InfoJson(const CheckedContainer& k) {
  Json j = Head({{"container", k.path}}, k.Valid(), FindingsOf(k));
  const ContainerContents* c = k.read ? &k.contents : nullptr;
  j["container_bytes"] = c != nullptr ? Json(c->fileSize) : Json(nullptr);
  j["stream_bytes"] = c != nullptr && c->headerOk ? Json(c->streamSize) : Json(nullptr);
  if (c == nullptr || !c->decoded) {
    j["image_crc32"] = nullptr;
    j["signature"] = nullptr;
    j["banks"] = nullptr;
    return Dump(j);
  }
  const std::uint8_t* image = c->image.data();
  j["image_crc32"] = Hex32(c->crc.image);
  j["signature"] = {{"stored", BlockHex(c->stored)},
                    {"recomputed", BlockHex(c->computed)},
                    {"matches", c->signatureOk}};
  Json banks = Json::array();
  for (int bank = 0; bank < 2; ++bank) {
    const std::uint8_t* data = image + (bank == 0 ? 0 : kBank1Offset);
    const std::size_t limit = SourceLimit(bank);
    Json ranges = Json::array();
    for (const ByteRange& r : UsedRanges(data, limit, kReportGap)) {
      ranges.push_back({{"first", r.first}, {"last", r.end - 1}, {"bytes", r.end - r.first}});
    }
    banks.push_back({{"bank", bank},
                     {"crc32", Hex32(bank == 0 ? c->crc.bank0 : c->crc.bank1)},
                     {"used_bytes", UsedBytes(data, limit)},
                     {"ranges", ranges}});
  }
  j["banks"] = banks;
  return Dump(j);
}

std::string VerifyJson(const VerifyResult& r) {
  Json j = Head({{"container", r.container.path}}, r.container.Valid(), FindingsOf(r));
  const ImageDifference* d = r.difference ? &*r.difference : nullptr;
  j["sources"] = r.sources;
  j["matches"] = d != nullptr ? Json(d->Same()) : Json(nullptr);
  j["differences"] = Differences(d);
  j["differences_total"] = d != nullptr ? Json(d->total) : Json(nullptr);
  return Dump(j);
}

std::string CompareJson(const CompareResult& r) {
  Json j = Head({{"old", r.older.path}, {"new", r.newer.path}}, r.older.Valid() && r.newer.Valid(),
                FindingsOf(r));
  const ImageDifference* d = r.difference ? &*r.difference : nullptr;
  j["same"] = d != nullptr ? Json(d->Same()) : Json(nullptr);
  j["differences"] = Differences(d);
  j["differences_total"] = d != nullptr ? Json(d->total) : Json(nullptr);
  return Dump(j);
}

}  // namespace krm::report
