-- pgbench script: exactly the statements the server sends for POST /api/v1/trx_jual/ with an
-- unpaid sale of one line (qty 1) of a random product of one company, copied from its statement
-- log (DB_DEBUG_MODE=true): the session check, then one transaction that checks the product and the
-- outlet belong to the company, locks the stock row, reads and writes the line's stock, takes the
-- next code under the counter row's lock, and inserts the header, the line and the receivable.
-- Variables from bench/run: user_id, auth_uuid, comp_id, outlet_id, first_prd, last_prd.
--
-- The code is taken as the server takes it, under the counter row's lock: the newest stored code
-- of the prefix, then the first counter after both, then whether a header, line or debt already
-- holds one of the 8 codes from there. The codes are the server's (JLI-DDMMYYYY- and the counter
-- in at least 8 digits, the date at UTC+7), so the newest-code read and the held-codes check find
-- what they find under the server. pgbench cannot build a text, so the one statement marked
-- "replay only" builds the 8 candidate codes from the counter and the newest code; it reads no
-- table, and bench/run leaves it out when it compares the script with the statement log. Every
-- other statement is the server's.
\set pa random(:first_prd, :last_prd)
SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL WHERE la.user_id = :user_id AND la.auth_uuid = :auth_uuid ORDER BY cu.id;
BEGIN;
SELECT CASE WHEN EXISTS (SELECT 1 FROM outlet WHERE id = :outlet_id AND comp_id = :comp_id AND deleted_at IS NULL) AND EXISTS (SELECT 1 FROM produk WHERE id = :pa AND comp_id = :comp_id) THEN 1 ELSE 0 END;
SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id = :pa FOR UPDATE;
SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id = :pa FOR UPDATE
\gset a_
\set a_left :a_jml - 1
UPDATE stok SET jml = :a_left, hpp = :a_hpp WHERE produk_id = :pa;
SELECT counter FROM trx_code_counter WHERE prefix = 'JLI' FOR UPDATE
\gset
SELECT trx_code FROM trx_jual WHERE trx_code LIKE 'JLI-%' ORDER BY id DESC LIMIT 1
\gset newest_
/* replay only */ SELECT f AS code_n, p || lpad(f::text, greatest(8, length(f::text)), '0') AS code_a, p || lpad((f + 1)::text, greatest(8, length((f + 1)::text)), '0') AS code_b, p || lpad((f + 2)::text, greatest(8, length((f + 2)::text)), '0') AS code_c, p || lpad((f + 3)::text, greatest(8, length((f + 3)::text)), '0') AS code_d, p || lpad((f + 4)::text, greatest(8, length((f + 4)::text)), '0') AS code_e, p || lpad((f + 5)::text, greatest(8, length((f + 5)::text)), '0') AS code_f, p || lpad((f + 6)::text, greatest(8, length((f + 6)::text)), '0') AS code_g, p || lpad((f + 7)::text, greatest(8, length((f + 7)::text)), '0') AS code_h FROM (SELECT greatest(:counter, split_part(:newest_trx_code, '-', 3)::bigint) + 1 AS f, 'JLI-' || to_char(now() AT TIME ZONE 'UTC' + interval '7 hours', 'DDMMYYYY') || '-' AS p) AS s
\gset
SELECT trx_code FROM trx_jual WHERE trx_code IN (:code_a, :code_b, :code_c, :code_d, :code_e, :code_f, :code_g, :code_h) UNION SELECT trx_jual_code FROM trx_jual_detail WHERE trx_jual_code IN (:code_a, :code_b, :code_c, :code_d, :code_e, :code_f, :code_g, :code_h) UNION SELECT trx_code FROM trx_piutang WHERE trx_code IN (:code_a, :code_b, :code_c, :code_d, :code_e, :code_f, :code_g, :code_h) UNION SELECT trx_code FROM trx_hutang WHERE trx_code IN (:code_a, :code_b, :code_c, :code_d, :code_e, :code_f, :code_g, :code_h);
UPDATE trx_code_counter SET counter = :code_n WHERE prefix = 'JLI';
INSERT INTO trx_jual (trx_code, no_invoice, comp_id, outlet_id, customer_id, customer_nama, teknisi_id, desc_keterangan, grand_total_ppn, disc_item_total, disc, disc_value, disc_nominal, voucher_id, voucher_kode, voucher_nominal, is_internal_toko, created_by, created_at, updated_at, deleted_at, is_lunas, ppn_nominal, ppn_value, service_charge, grand_total, payment_type, payment_nama, comp_nama, teknisi_nama, outlet_nama, sc_nominal, sc_value, terbayar, tgl_bayar, tgl_lunas) VALUES (:code_a, 'S-1', :comp_id, :outlet_id, 5, 'Pelanggan', 0, '', 25000, 0, 0, 0, 0, 0, '', 0, 0, :user_id, '2026-12-16T16:33:38.889278603Z', NULL, NULL, 0, 0, 0, 0, 25000, 0, '', '', '', '', 0, 0, 0, NULL, NULL) RETURNING id;
INSERT INTO trx_jual_detail (trx_jual_code, is_package, produk_id, produk_name, harga_jual_total, harga_beli_total, qty, sub_total, laba, ppn, disc_item, created_at, updated_at, deleted_at, comp_id, outlet_id) VALUES (:code_a, false, :pa, 'Barang', 25000, 20000, 1, 25000, 0, 0, 0, '2026-12-16T16:33:38.889278603Z', NULL, NULL, :comp_id, :outlet_id) RETURNING trx_jual_detail_id;
INSERT INTO trx_piutang (trx_code, due_date, kreditur_id, nama_kreditur, role_kreditur, nominal, jmlh_terbayar, sisa, created_at, updated_at, deleted_at, created_by, comp_id, outlet_id) VALUES (:code_a, '2026-12-26T16:33:38.889278603Z', 5, 'Pelanggan', 0, 25000, 0, 25000, '2026-12-16T16:33:38.889278603Z', NULL, NULL, :user_id, :comp_id, :outlet_id) RETURNING id;
COMMIT;
