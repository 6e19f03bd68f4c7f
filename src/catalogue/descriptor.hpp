#pragma once
// The catalogue lists that share one pattern (list with criteria and paging, read by id, create,
// update of non-zero fields, delete) are each described by a Descriptor; one engine serves them
// all. Every difference between the resources is a field here, not code.
#include <cstdint>
#include <string>
#include <vector>

#include "model/criteria_keys.hpp"
#include "model/references.hpp"

namespace kb::catalogue {

enum class Type { Int, Text, Double, Time, Bool };

enum class Role {
  Id,         // the key, assigned by the database
  Body,       // read from the request body
  CreatedAt,  // the current time in UTC, set on create
  CreatedBy,  // the caller's account id, set on create from the token; never overwritten by an update
  ReadOnly,   // a column of the table read and answered like any other, but never from a body: a
              // create stores its empty value (null when nullable), an update never writes it
  Joined,     // read from the list's join (such as the company's name); not a column of the table
  Constant,   // answered with its type's empty value, never read or written
};

struct Column {
  const char* column;  // column of the table (or the select expression of a Joined column)
  const char* key;     // JSON and form key
  Type type = Type::Int;
  bool nullable = false;  // null when absent; an update writes it whenever the body gives it
  Role role = Role::Body;
  bool in_input = true;        // part of the update request
  bool input_nullable = true;  // a nullable column whose update request holds a plain number: 0 is not written
  // The company-scoped table whose row this column names by id (0 or null: none): a write must name
  // a row of the written row's own company.
  const model::ScopedTable* refers = nullptr;
};

// Criteria keys speak the typed tables' vocabulary (model/criteria_keys.hpp).
using model::KeyEffect;
using model::KeyMatch;

struct Key {
  const char* key;
  KeyMatch match = KeyMatch::Contains;
  KeyEffect effect = KeyEffect::Equal;
  std::vector<const char*> columns;  // Search: ORed columns; Equal and dates: the one column (bare names
                                     // are qualified with the table)
  bool case_sensitive = false;       // Search without lower-casing
  bool prefix = false;               // Search by prefix instead of anywhere
};

enum class IdParse { Strict, Lenient };  // Lenient: what does not parse reads as 0
enum class UpdateAnswer { RowBefore, RowAfter };
enum class CommitFailure { TransactionFailed, CommitText };
enum class Scope { Company, Installation };
enum class EmptyPage { EmptyList, Null };

struct RouteText {
  const char* message = "Data berhasil diambil";
  bool paginated = false;
};

struct Descriptor {
  const char* name;       // record name in binding errors, e.g. "BrandTables"
  const char* input_name; // update request name, e.g. "InputBrand"
  const char* table;
  std::string list_join;  // joins of the list, after the table ("JOIN company ON ...")
  std::string get_join;   // joins of the read by id
  std::vector<Column> columns;  // in answer order

  // List.
  std::vector<const char*> query_keys;  // BuildSearchCriteriaList, in order
  std::vector<Key> keys;                // tested on each part, in order
  const char* default_order = nullptr;  // column text, or nullptr for no order
  const char* default_direction = "DESC";
  std::vector<const char*> sortable;    // columns an order key may name (bare or table-prefixed)
  bool order_needs_both = false;        // an order applies only with column and direction
  bool search_resets_page = false;
  const char* page_word;
  const char* list_failure = "Data gagal diambil";
  const char* count_failure = nullptr;  // nullptr: the list failure
  EmptyPage empty_page = EmptyPage::EmptyList;

  // Read by id.
  RouteText get{"Data berhasil diambil", false};
  const char* get_not_found = "Data tidak ditemukan";
  const char* get_failure = "Gagal mengambil data";
  const char* read_failure = "Gagal mengambil data";  // the read before an update or a delete
  const char* delete_failure = "Data gagal dihapus";

  // Writes.
  RouteText create{"Data berhasil diambil", false};
  RouteText update{"Data berhasil diambil", false};
  RouteText remove{"Data berhasil diambil", false};
  CommitFailure create_commit = CommitFailure::TransactionFailed;
  CommitFailure update_commit = CommitFailure::TransactionFailed;
  UpdateAnswer update_answer = UpdateAnswer::RowBefore;
  bool update_needs_change = true;  // nothing to write, or no row matched: "Data gagal diupdate"
  bool delete_answers_row = false;
  const char* create_bind_failure = nullptr;  // nullptr: the body reader's own text
  const char* update_bind_failure = nullptr;
  bool body_before_id = true;
  IdParse id_parse = IdParse::Strict;
  bool soft_delete = false;
  // The list's total comes from the table's maintained row counts (model::ListQuery::counted)
  // while no criteria narrow it but the company column: only for tables without soft deletes or
  // list joins that drop rows, whose schema keeps their row_counts triggers.
  bool counted = false;

  // Who may see and change the rows.
  Scope scope = Scope::Company;
  const char* comp_column = "comp_id";
  std::vector<int64_t> fixed_ids;  // rows the system relies on: never deleted
};

}  // namespace kb::catalogue
