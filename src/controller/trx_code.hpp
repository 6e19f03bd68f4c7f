#pragma once
// The code previews GET /api/v1/<document>/unique_code: the code the next creation of a document
// kind would take if none came in between, dated at the hour offset of the form field "gmt".
#include "http/context.hpp"
#include "model/trx_code.hpp"

namespace kb::controller {

// Reads "gmt" from the body's own form fields (a multipart form on these GET routes; the query
// string is not read): a decimal integer, else 0. Answers {"code": ...}, or the read's failure.
void AnswerCodePreview(http::Context& c, model::CodeKind kind);

namespace jual {
void GetUniqueCodeTrxJual(http::Context& c);
}
namespace beli {
void GetUniqueCodeTrxBeli(http::Context& c);
}
namespace hutang {
void GetUniqueCodeTrxHutang(http::Context& c);
}
namespace piutang {
void GetUniqueCodeTrxPiutang(http::Context& c);
}
namespace jasa {
void GetUniqueCode(http::Context& c);  // service orders
}

}  // namespace kb::controller
