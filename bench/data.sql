-- The fixed data set of the benchmark on PostgreSQL, after bench/data-sale.sql (the seed's rows, two
-- companies with an outlet and an owner each, and 100 products with stock per company): 1,000
-- brands and 1,000 device models per company, and four months of sales, debts, expenses and drawer
-- rows per company.
--
-- Ids are fixed: company N's brands and models have the ids (N-1)*1000+1 .. N*1000.

BEGIN;

INSERT INTO brand (id, comp_id, outlet_id, nama, tampil_di)
SELECT (c - 1) * 1000 + g, c, 0, 'Brand ' || c || '-' || g, g % 3
FROM generate_series(1, 2) AS c, generate_series(1, 1000) AS g;

INSERT INTO model (id, outlet_id, comp_id, brand_id, nama, keterangan)
SELECT (c - 1) * 1000 + g, NULL, c, (c - 1) * 1000 + g, 'Model ' || c || '-' || g, 'seri ' || (g % 50)
FROM generate_series(1, 2) AS c, generate_series(1, 1000) AS g;


-- Four months of history per company (January to April 2024) for the dashboard: 3,000 sales of two
-- lines each, 600 payables, 600 receivables, 1,200 expenses and 1,200 cash-drawer rows, spread
-- evenly over the days (one sale every 58 minutes).
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at)
SELECT 'JLI-' || to_char(s.t, 'DDMMYYYY') || '-' || lpad(((c - 1) * 3000 + g)::text, 8, '0'), c, c, 75000, s.t
FROM generate_series(1, 2) AS c, generate_series(1, 3000) AS g,
     LATERAL (SELECT timestamptz '2024-01-01 08:00:00+07' + g * interval '58 minutes' AS t) AS s;
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty,
                             sub_total, created_at)
SELECT j.trx_code, j.comp_id, j.outlet_id, (j.comp_id - 1) * 100 + (j.id + k) % 100 + 1, 'Barang', 25000, k,
       25000 * k, j.created_at
FROM trx_jual j, generate_series(1, 2) AS k;
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at)
SELECT 'HUT-01012024-' || lpad(((c - 1) * 600 + g)::text, 8, '0'), c, c, 50000, 20000, 30000,
       timestamptz '2024-01-01 09:00:00+07' + g * interval '290 minutes'
FROM generate_series(1, 2) AS c, generate_series(1, 600) AS g;
INSERT INTO trx_piutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at)
SELECT 'PIU-01012024-' || lpad(((c - 1) * 600 + g)::text, 8, '0'), c, c, 75000, 25000, 50000,
       timestamptz '2024-01-01 10:00:00+07' + g * interval '290 minutes'
FROM generate_series(1, 2) AS c, generate_series(1, 600) AS g;
INSERT INTO trx_pengeluaran (comp_id, outlet_id, total_harga, description, tgl)
SELECT c, c, 15000, 'Belanja', timestamptz '2024-01-01 11:00:00+07' + g * interval '145 minutes'
FROM generate_series(1, 2) AS c, generate_series(1, 1200) AS g;
INSERT INTO kas_laci (comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran,
                      total_saldo, keterangan, tgl, created_at)
SELECT c, c, c, 1000000 + g, 1000000 + g + 1, 1, 0, 1000000 + g + 1, 'Setor', s.t, s.t
FROM generate_series(1, 2) AS c, generate_series(1, 1200) AS g,
     LATERAL (SELECT timestamptz '2024-01-01 12:00:00+07' + g * interval '145 minutes' AS t) AS s;

-- Identity columns were given explicit ids: move their sequences past them.
SELECT setval(pg_get_serial_sequence('m_role', 'id'), (SELECT max(id) FROM m_role));
SELECT setval(pg_get_serial_sequence('m_role_company', 'id'), (SELECT max(id) FROM m_role_company));
SELECT setval(pg_get_serial_sequence('m_shift', 'id'), (SELECT max(id) FROM m_shift));
SELECT setval(pg_get_serial_sequence('company', 'id'), (SELECT max(id) FROM company));
SELECT setval(pg_get_serial_sequence('outlet', 'id'), (SELECT max(id) FROM outlet));
SELECT setval(pg_get_serial_sequence('login', 'id'), (SELECT max(id) FROM login));
SELECT setval(pg_get_serial_sequence('company_user', 'id'), (SELECT max(id) FROM company_user));
SELECT setval(pg_get_serial_sequence('brand', 'id'), (SELECT max(id) FROM brand));
SELECT setval(pg_get_serial_sequence('model', 'id'), (SELECT max(id) FROM model));
SELECT setval(pg_get_serial_sequence('produk', 'id'), (SELECT max(id) FROM produk));
SELECT setval(pg_get_serial_sequence('stok', 'id'), (SELECT max(id) FROM stok));

COMMIT;

-- Settle the tables as a database in use is: VACUUM also moves the rows a GIN index holds in its
-- pending list (all of them here, since the indexes were made before the rows) into the index, and
-- records the index's size. Until then the planner takes the trigram index of trx_piutang.trx_code
-- for the sale's held-codes check (an equality it also serves) and reads the whole pending list,
-- about 15 ms a sale.
VACUUM ANALYZE;
