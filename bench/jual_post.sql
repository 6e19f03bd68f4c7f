-- pgbench script: exactly the statements the server sends for POST /api/v1/trx_jual/ with an
-- unpaid sale of two lines of two different products of one company (qty 1 and 2), copied from its
-- statement log (DB_DEBUG_MODE=true): the session check, then one transaction that locks the
-- stock rows in one statement that also finds the products and the outlet in the company, takes
-- the next code from the sale sequence, inserts the header, all lines in one statement, writes all
-- stock rows in one statement and inserts the receivable. It sends them as the server does: BEGIN
-- in one pipeline with the lock, and the lines, the stock rows, the receivable and COMMIT in one
-- pipeline (one round trip each). It writes the stock rows with a fixed
-- quantity instead of one worked out from what the lock read: pgbench cannot read several rows
-- into variables, and the bench data's stock rows have their product's id as their own and far
-- more units than a run sells, so the write is the server's, figures aside.
-- Variables from bench/run: user_id, auth_uuid, comp_id, outlet_id, first_prd, last_prd.
--
-- The code is taken as the server takes it, in one statement that locks nothing: the sale
-- sequence's next counter and whether a header, line or debt already holds its code, built in SQL
-- as the server's (JLI-DDMMYYYY- and the counter in at least 8 digits, the date at UTC+7).
-- pgbench cannot build a text, so the two statements marked "replay only" give that statement its
-- date and build the code for the inserts; they read no table, and bench/run leaves them out when
-- it compares the script with the statement log. Every other statement is the server's.
\set pa random(:first_prd, :last_prd)
\set pb :first_prd + (:pa - :first_prd + random(1, :last_prd - :first_prd)) % (:last_prd - :first_prd + 1)
\set lo least(:pa, :pb)
\set hi greatest(:pa, :pb)
SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL WHERE la.user_id = :user_id AND la.auth_uuid = :auth_uuid ORDER BY cu.id;
\startpipeline
BEGIN;
SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id IN (SELECT id FROM produk WHERE id IN (:lo, :hi) AND comp_id = :comp_id) AND EXISTS (SELECT 1 FROM outlet WHERE id = :outlet_id AND comp_id = :comp_id AND deleted_at IS NULL) ORDER BY produk_id FOR UPDATE;
\endpipeline
/* replay only */ SELECT to_char(now() AT TIME ZONE 'UTC' + interval '7 hours', 'DDMMYYYY') AS code_date
\gset
SELECT c.v, EXISTS (SELECT 1 FROM trx_jual WHERE trx_code ~>=~ c.code AND trx_code ~<=~ c.code) OR EXISTS (SELECT 1 FROM trx_jual_detail WHERE trx_jual_code = c.code) OR EXISTS (SELECT 1 FROM trx_piutang WHERE trx_code ~>=~ c.code AND trx_code ~<=~ c.code) OR EXISTS (SELECT 1 FROM trx_hutang WHERE trx_code ~>=~ c.code AND trx_code ~<=~ c.code) AS held FROM (SELECT n.v, 'JLI-' || CAST(:code_date AS text) || '-' || lpad(CAST(n.v AS text), greatest(8, length(CAST(n.v AS text))), '0') AS code FROM (SELECT nextval('trx_code_jli_seq') AS v) n) c ORDER BY c.v
\gset
/* replay only */ SELECT 'JLI-' || :code_date || '-' || lpad(:v::text, greatest(8, length(:v::text)), '0') AS code_a
\gset
INSERT INTO trx_jual (trx_code, no_invoice, comp_id, outlet_id, customer_id, customer_nama, teknisi_id, desc_keterangan, grand_total_ppn, disc_item_total, disc, disc_value, disc_nominal, voucher_id, voucher_kode, voucher_nominal, is_internal_toko, created_by, created_at, is_lunas, ppn_nominal, ppn_value, service_charge, grand_total, payment_type, payment_nama, comp_nama, teknisi_nama, outlet_nama, sc_nominal, sc_value, terbayar) VALUES (:code_a, 'S-1', :comp_id, :outlet_id, 5, 'Pelanggan', 0, '', 75000, 0, 0, 0, 0, 0, '', 0, 0, :user_id, '2026-12-16T16:33:38.889278603Z', 0, 0, 0, 0, 75000, 0, '', '', '', '', 0, 0, 0) RETURNING id;
\startpipeline
INSERT INTO trx_jual_detail (trx_jual_code, is_package, produk_id, produk_name, harga_jual_total, harga_beli_total, qty, sub_total, laba, ppn, disc_item, created_at, comp_id, outlet_id) VALUES (:code_a, false, :pa, 'Barang', 25000, 20000, 1, 25000, 0, 0, 0, '2026-12-16T16:33:38.889278603Z', :comp_id, :outlet_id), (:code_a, false, :pb, 'Barang', 25000, 20000, 2, 50000, 0, 0, 0, '2026-12-16T16:33:38.889278603Z', :comp_id, :outlet_id);
UPDATE stok SET jml = CASE id WHEN :lo THEN CAST(1000000000000 AS BIGINT) WHEN :hi THEN CAST(1000000000000 AS BIGINT) END, hpp = CASE id WHEN :lo THEN CAST(25000 AS DOUBLE PRECISION) WHEN :hi THEN CAST(25000 AS DOUBLE PRECISION) END WHERE id IN (:lo, :hi);
INSERT INTO trx_piutang (trx_code, due_date, kreditur_id, nama_kreditur, role_kreditur, nominal, jmlh_terbayar, sisa, created_at, created_by, comp_id, outlet_id) VALUES (:code_a, '2026-12-26T16:33:38.889278603Z', 5, 'Pelanggan', 0, 75000, 0, 75000, '2026-12-16T16:33:38.889278603Z', :user_id, :comp_id, :outlet_id);
COMMIT;
\endpipeline
