#include "controller/trx_code.hpp"

#include <cctype>
#include <limits>
#include <string_view>
#include <string>

#include "http/binding.hpp"
#include "model/server.hpp"
#include "responses/responses.hpp"
#include "utils/numbers.hpp"

namespace kb::controller {
namespace {

struct CodeAnswer {
  std::string Code;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("code", s.Code);
  }
};

bool IsMultipart(const http::Context& c) {
  constexpr std::string_view kType = "multipart/form-data";
  std::string_view ct = c.GetHeader("Content-Type");
  if (ct.size() < kType.size()) return false;
  for (size_t i = 0; i < kType.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ct[i])) != kType[i]) return false;
  }
  return true;
}

// The hour offset of the preview: the body's own form field "gmt" as a decimal integer; 0 when it
// is missing, no whole number, beyond the range of an offset, or the body cannot be read.
int OffsetHours(const http::Context& c) {
  if (!IsMultipart(c)) return 0;
  auto body = http::ParsedBody(c);
  if (!body.ok()) return 0;
  const http::BodyValue* gmt = (*body.value)->FindOwn("gmt");
  if (gmt == nullptr) return 0;
  auto hours = utils::ParseSignedDecimal(gmt->text);
  if (!hours || *hours < std::numeric_limits<int>::min() || *hours > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(*hours);
}

}  // namespace

void AnswerCodePreview(http::Context& c, model::CodeKind kind) {
  auto code = model::PreviewCode(model::Model.Main(), kind, OffsetHours(c));
  if (!code.ok()) {
    responses::ErrorMessage(c, code.error);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", true, nullptr, CodeAnswer{*code.value});
}

namespace jual {
void GetUniqueCodeTrxJual(http::Context& c) { AnswerCodePreview(c, model::CodeKind::Jual); }
}  // namespace jual
namespace beli {
void GetUniqueCodeTrxBeli(http::Context& c) { AnswerCodePreview(c, model::CodeKind::Beli); }
}  // namespace beli
namespace hutang {
void GetUniqueCodeTrxHutang(http::Context& c) { AnswerCodePreview(c, model::CodeKind::Hutang); }
}  // namespace hutang
namespace piutang {
void GetUniqueCodeTrxPiutang(http::Context& c) { AnswerCodePreview(c, model::CodeKind::Piutang); }
}  // namespace piutang

namespace jasa {
void GetUniqueCode(http::Context& c) { AnswerCodePreview(c, model::CodeKind::Jasa); }
}  // namespace jasa

}  // namespace kb::controller
