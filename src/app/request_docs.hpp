#pragma once
// The requests of the routes whose handlers read more than one record's fields: date texts, file
// parts, a second record or fields of their own. The route table names them in its request column
// next to the plain http::BodyOf<Record> of the other routes.
#include "http/request_doc.hpp"

namespace kb::app::requests {

http::RequestDoc Register();
http::RequestDoc ForgotPassword();
http::RequestDoc CodePreview();
http::RequestDoc CreateCompany();
http::RequestDoc CompanyImage();
http::RequestDoc CreateTrxJasa();
http::RequestDoc UpdateTrxJasa();
http::RequestDoc CreateTrxJual();
http::RequestDoc CreateUser();
http::RequestDoc UpdateTrxHutang();
http::RequestDoc UpdateTrxPiutang();
http::RequestDoc ProdukImage();

}  // namespace kb::app::requests
