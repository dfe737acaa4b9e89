#include "unpack/JsonReport.h"

#include <nlohmann/json.hpp>

#include "unpack/Banks.h"
#include "unpack/Report.h"
#include "unpack/TextFormat.h"

namespace krm::report {

namespace {

// Keys in the order written, as the README lists them.
using Json = nlohmann::ordered_json;

Json Head(const JsonHead& head) {
  Json j = Json::object();
  for (const auto& [key, name] : head.files) j[key] = name;
  j["valid"] = head.valid;
  j["fault"] = head.fault.empty() ? Json(nullptr) : Json(head.fault);
  j["warnings"] = head.warnings;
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

std::string BlockHex(const Signature& s) {
  std::uint8_t block[16];
  std::copy(s.samples.begin(), s.samples.end(), block);
  block[14] = s.sum;
  block[15] = s.xorByte;
  return Hex(block, sizeof block);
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

std::string JsonText(const std::string& errorLine) {
  std::string text = errorLine;
  const std::string tool = "Krmunpack: ";
  if (text.rfind(tool, 0) == 0) text.erase(0, tool.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string InfoJson(const JsonHead& head, const ContainerContents* c) {
  Json j = Head(head);
  j["container_bytes"] = c != nullptr ? Json(c->fileSize) : Json(nullptr);
  j["stream_bytes"] = c != nullptr && c->headerOk ? Json(c->streamSize) : Json(nullptr);
  if (c == nullptr || !c->decoded) {
    j["image_crc32"] = nullptr;
    j["signature"] = nullptr;
    j["banks"] = nullptr;
    return Dump(j);
  }
  const std::uint8_t* image = c->image.data();
  j["image_crc32"] = Hex32(Crc32(image, kImageSize));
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
                     {"crc32", Hex32(Crc32(data, kBankSize))},
                     {"used_bytes", UsedBytes(data, limit)},
                     {"ranges", ranges}});
  }
  j["banks"] = banks;
  return Dump(j);
}

std::string VerifyJson(const JsonHead& head, const std::vector<std::string>& sources,
                       const ImageDifference* d) {
  Json j = Head(head);
  j["sources"] = sources;
  j["matches"] = d != nullptr ? Json(d->Same()) : Json(nullptr);
  j["differences"] = Differences(d);
  j["differences_total"] = d != nullptr ? Json(d->total) : Json(nullptr);
  return Dump(j);
}

std::string CompareJson(const JsonHead& head, const ImageDifference* d) {
  Json j = Head(head);
  j["same"] = d != nullptr ? Json(d->Same()) : Json(nullptr);
  j["differences"] = Differences(d);
  j["differences_total"] = d != nullptr ? Json(d->total) : Json(nullptr);
  return Dump(j);
}

}  // namespace krm::report
