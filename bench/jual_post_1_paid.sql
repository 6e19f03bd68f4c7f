-- pgbench script: exactly the statements the server sends for POST /api/v1/trx_jual/ with a
-- sale paid in full of one line (qty 1) of a random product of one company,
-- copied from its statement log (DB_DEBUG_MODE=true): the session check, then one transaction that
-- locks the stock rows in one statement, takes the code, inserts all lines in one statement,
-- writes all stock rows in one statement and inserts the header.
--
-- It sends them as the server does, in three round trips: the session check; BEGIN, the lock and
-- the code in one pipeline; the lines, the stock rows, the header and COMMIT in
-- one pipeline. The lock finds the products and the outlet in the company; the code statement takes
-- the next counter of the sale sequence only when the stock rows are all there and hold every
-- line's units, and builds the code as the server's (JLI-DDMMYYYY- and the counter in at least 8
-- digits; bench/run gives the day, code_date). It writes the stock rows with a fixed quantity
-- instead of one worked out from what the lock read, and stores a number of its own as the code
-- (code_base + n * 1000 + comp_id * 100 + client_id, n counting the client's sales): pgbench
-- cannot read rows into variables or build a text between two statements of one pipeline, and the
-- bench data's stock rows have their product's id as their own and far more units than a run
-- sells, so each statement is the server's, figures aside.
-- Variables from bench/run: user_id, auth_uuid, comp_id, outlet_id, first_prd, last_prd,
-- code_date, code_base, n.
\set pa random(:first_prd, :last_prd)
\set n :n + 1
\set code :code_base + :n * 1000 + :comp_id * 100 + :client_id
SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL WHERE la.user_id = :user_id AND la.auth_uuid = :auth_uuid ORDER BY cu.id;
\startpipeline
BEGIN;
SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id IN (SELECT id FROM produk WHERE id IN (:pa) AND comp_id = :comp_id) AND EXISTS (SELECT 1 FROM outlet WHERE id = :outlet_id AND comp_id = :comp_id AND deleted_at IS NULL) ORDER BY produk_id FOR UPDATE;
SELECT c.v, EXISTS (SELECT 1 FROM trx_jual WHERE trx_code ~>=~ c.code AND trx_code ~<=~ c.code) OR EXISTS (SELECT 1 FROM trx_jual_detail WHERE trx_jual_code = c.code) OR EXISTS (SELECT 1 FROM trx_piutang WHERE trx_code ~>=~ c.code AND trx_code ~<=~ c.code) OR EXISTS (SELECT 1 FROM trx_hutang WHERE trx_code ~>=~ c.code AND trx_code ~<=~ c.code) AS held FROM (SELECT n.v, 'JLI-' || CAST(:code_date AS text) || '-' || lpad(CAST(n.v AS text), greatest(8, length(CAST(n.v AS text))), '0') AS code FROM (SELECT nextval('trx_code_jli_seq') AS v WHERE (SELECT count(*) FROM stok WHERE produk_id IN (SELECT id FROM produk WHERE id IN (:pa) AND comp_id = :comp_id) AND EXISTS (SELECT 1 FROM outlet WHERE id = :outlet_id AND comp_id = :comp_id AND deleted_at IS NULL) AND jml >= CASE produk_id WHEN :pa THEN 1 ELSE jml END) = 1) n) c ORDER BY c.v;
\endpipeline
\startpipeline
INSERT INTO trx_jual_detail (trx_jual_code, is_package, produk_id, produk_name, harga_jual_total, harga_beli_total, qty, sub_total, laba, ppn, disc_item, created_at, comp_id, outlet_id) VALUES (:code, false, :pa, 'Barang', 25000, 20000, 1, 25000, 0, 0, 0, '2026-12-16T16:33:38.889278603Z', :comp_id, :outlet_id);
UPDATE stok SET jml = CASE id WHEN :pa THEN CAST(1000000000000 AS BIGINT) END, hpp = CASE id WHEN :pa THEN CAST(25000 AS DOUBLE PRECISION) END WHERE id IN (:pa);
INSERT INTO trx_jual (trx_code, no_invoice, comp_id, outlet_id, customer_id, customer_nama, teknisi_id, desc_keterangan, grand_total_ppn, disc_item_total, disc, disc_value, disc_nominal, voucher_id, voucher_kode, voucher_nominal, is_internal_toko, created_by, created_at, is_lunas, ppn_nominal, ppn_value, service_charge, grand_total, payment_type, payment_nama, comp_nama, teknisi_nama, outlet_nama, sc_nominal, sc_value, terbayar) VALUES (:code, 'S-1', :comp_id, :outlet_id, 5, 'Pelanggan', 0, '', 25000, 0, 0, 0, 0, 0, '', 0, 0, :user_id, '2026-12-16T16:33:38.889278603Z', 1, 0, 0, 0, 25000, 0, '', '', '', '', 0, 0, 25000) RETURNING id;
COMMIT;
\endpipeline
