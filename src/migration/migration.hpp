#pragma once
// The command words: `migrate` creates (or completes) the receivable and payable tables with their
// keys, indexes and row-count triggers, the list counts and the dashboard indexes that a database
// lacks, from the schema file's own statements (schema_file.hpp), and the document code sequences;
// `seed` writes the default account, company, roles, shift, outlet and membership. Both connect
// over TCP with the database settings and end the process with status 1 on the first failure.

namespace kb::migration {

void Migrate();
void CreateDefaultData();

}  // namespace kb::migration
