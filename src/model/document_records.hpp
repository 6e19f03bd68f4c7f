#pragma once
// The answer records of a sale or purchase read: a line with its product, and the document with its
// lines. Both document kinds answer the same shape (the header under "trx_beli", which clients read
// for sales too).
#include <string>
#include <vector>

#include "model/produk.hpp"

namespace kb::model {

// A stored line with the product it names (read from the product table, never written through it).
template <class Line>
struct DocumentLine : Line {
  ProdukTables Produk;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    Line::Fields(s, v);
    v("produk", s.Produk);
  }
};

// One document: its header and its lines, each with its product ([] when it has none).
template <class Header, class Line>
struct DocumentData {
  Header Header_Row;
  std::vector<DocumentLine<Line>> Produks;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("trx_beli", s.Header_Row);
    v("produks", s.Produks);
  }
};

}  // namespace kb::model
