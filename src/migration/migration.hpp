#pragma once
// The command words: `migrate` creates (or completes) the receivable and payable tables, `seed`
// writes the default account, company, roles, shift, outlet and membership. Both connect over TCP
// with the database settings and end the process with status 1 on the first failure.

namespace kb::migration {

void Migrate();
void CreateDefaultData();

}  // namespace kb::migration
