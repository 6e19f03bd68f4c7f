-- Extra rows of company 1 for `bench/run --rows`: the rows numbered from..to (psql variables
-- "from" and "to", 1-based), so that a larger count only adds the rows after the ones already
-- loaded. Per row number g:
--   brand      'Brand 1-<1000 + g, 7 digits>' (after the data set's 'Brand 1-1' .. 'Brand 1-1000');
--   trx_jual   one sale every 5 minutes from 1 May 2024 00:00 (UTC+7), code dated that day, with
--              two lines; every tenth is unpaid and has its receivable (trx_piutang, same code);
--   trx_jasa   one service order every 5 minutes over the same days, with one line;
--   and for every tenth g an expense (trx_pengeluaran) at the sale's time.
-- Counters follow the greatest counter in use when the step starts (psql variables jli and jsa),
-- so codes never repeat those of the data set or of sales the server created meanwhile; the
-- counter rows are moved past them at the end.
--
-- Search terms with few matches at every count: brands '-000104' (g 40 to 49, 10 rows), sales
-- and service orders '01052024' (1 May 2024: 288 of each).

BEGIN;

INSERT INTO status_jasa (id, nm, ket) VALUES (1, 'Masuk', 'masuk'), (2, 'Proses', 'proses'), (3, 'Selesai', 'selesai')
ON CONFLICT (id) DO NOTHING;
INSERT INTO status_work (id, nm, ket) VALUES (1, 'Antri', 'antri'), (2, 'Dikerjakan', 'dikerjakan'), (3, 'Selesai', 'selesai')
ON CONFLICT (id) DO NOTHING;
SELECT setval(pg_get_serial_sequence('status_jasa', 'id'), (SELECT max(id) FROM status_jasa));
SELECT setval(pg_get_serial_sequence('status_work', 'id'), (SELECT max(id) FROM status_work));

INSERT INTO brand (comp_id, outlet_id, nama, tampil_di)
SELECT 1, 0, 'Brand 1-' || lpad((1000 + g)::text, 7, '0'), g % 3
FROM generate_series(:from, :to) AS g;

-- The sale of row g: its time t and its code (dated at UTC+7).
CREATE TEMPORARY TABLE bench_sale ON COMMIT DROP AS
SELECT g, t,
       'JLI-' || to_char((t AT TIME ZONE 'UTC') + interval '7 hours', 'DDMMYYYY') || '-' ||
         lpad((:jli + g - :from + 1)::text, 8, '0') AS code,
       g % 10 = 0 AS unpaid
FROM generate_series(:from, :to) AS g,
     LATERAL (SELECT timestamptz '2024-05-01 00:00:00+07' + (g - 1) * interval '5 minutes' AS t) AS s;

INSERT INTO trx_jual (trx_code, no_invoice, comp_id, outlet_id, customer_id, customer_nama, created_by, created_at,
                      is_lunas, grand_total_ppn, grand_total, payment_type, payment_nama, comp_nama, outlet_nama,
                      terbayar, tgl_bayar, tgl_lunas)
SELECT code, 'INV-' || g, 1, 1, 1 + g % 500, 'Pelanggan ' || (1 + g % 500), 1, t,
       CASE WHEN unpaid THEN 0 ELSE 1 END, 75000, 75000, 1, 'Tunai', 'Servis HP Satu', 'Cabang Satu',
       CASE WHEN unpaid THEN 0 ELSE 75000 END, CASE WHEN unpaid THEN NULL ELSE t END,
       CASE WHEN unpaid THEN NULL ELSE t END
FROM bench_sale ORDER BY g;

INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total,
                             harga_beli_total, qty, sub_total, laba, created_at)
SELECT s.code, 1, 1, (s.g + k) % 100 + 1, 'Barang 1-' || ((s.g + k) % 100 + 1), 25000, 20000, k, 25000 * k,
       5000 * k, s.t
FROM bench_sale s, generate_series(1, 2) AS k
ORDER BY s.g, k;

INSERT INTO trx_piutang (trx_code, kreditur_id, nama_kreditur, role_kreditur, nominal, jmlh_terbayar, sisa,
                         created_at, created_by, comp_id, outlet_id)
SELECT code, 1 + g % 500, 'Pelanggan ' || (1 + g % 500), 0, 75000, 0, 75000, t, 1, 1, 1
FROM bench_sale WHERE unpaid ORDER BY g;

INSERT INTO trx_pengeluaran (comp_id, comp_name, outlet_id, outlet_name, user_id, user_name, total_harga,
                             description, tgl)
SELECT 1, 'Servis HP Satu', 1, 'Cabang Satu', 1, 'Pemilik Satu', 15000, 'Belanja ' || g, t
FROM bench_sale WHERE g % 10 = 0 ORDER BY g;

-- The service order of row g, at the sale's time plus one minute.
CREATE TEMPORARY TABLE bench_order ON COMMIT DROP AS
SELECT g, t,
       'JSA-' || to_char((t AT TIME ZONE 'UTC') + interval '7 hours', 'DDMMYYYY') || '-' ||
         lpad((:jsa + g - :from + 1)::text, 8, '0') AS code
FROM generate_series(:from, :to) AS g,
     LATERAL (SELECT timestamptz '2024-05-01 00:01:00+07' + (g - 1) * interval '5 minutes' AS t) AS s;

INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, customer_id, customer_nama, grand_total, sub_total,
                      tunai, payment_type, created_by, keterangan, shift_id, created_at, updated_at, tgl,
                      terbayar, comp_nama, outlet_nama, shift_nama, status_jasa, status, sn, kerusakan,
                      kelengkapan, tgl_masuk, tgl_transaksi)
SELECT code, 1, 1, 1 + g % 500, 'Pelanggan ' || (1 + g % 500), 50000, 50000, 50000, 1, 1, 'Ganti LCD', 1, t, t, t,
       50000, 'Servis HP Satu', 'Cabang Satu', 'admin', 1 + g % 3, 1, 'SN' || lpad(g::text, 10, '0'),
       '[{"id":1,"nm":"LCD pecah"}]', 'Charger', t, t
FROM bench_order ORDER BY g;

INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, teknisi_id, teknisi_nama, jasa_id, jasa_nama,
                             jasa_nominal, teknisi_nom, created_at, updated_at, outlet_id, status_work,
                             comp_nama, outlet_nama)
SELECT 1, code, 1, 'Pemilik Satu', 1, 'Ganti LCD', 50000, 10000, t, t, 1, 1 + g % 3, 'Servis HP Satu',
       'Cabang Satu'
FROM bench_order ORDER BY g;

UPDATE trx_code_counter SET counter = :jli + :to - :from + 1 WHERE prefix = 'JLI';
UPDATE trx_code_counter SET counter = :jsa + :to - :from + 1 WHERE prefix = 'JSA';

COMMIT;
