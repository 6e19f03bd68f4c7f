#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::http {
struct RequestDoc;
}

namespace kb::controller::produk {

// The query keys GetAllProduk reads (besides page and limit).
inline constexpr std::array<std::string_view, 4> kGetAllProdukQuery{"search", "comp_id", "id_jenis_jasa", "outlet_id"};
void GetAllProduk(http::Context& c);
void GetProdukById(http::Context& c);
void CreateProduk(http::Context& c);
void UpdateProdukById(http::Context& c);
void DeleteProdukById(http::Context& c);
void UpdateProdukImageById(http::Context& c);

// The requests of creation (with its picture) and update, for the API reference.
http::RequestDoc CreateProdukRequest();
http::RequestDoc UpdateProdukRequest();

}  // namespace kb::controller::produk
