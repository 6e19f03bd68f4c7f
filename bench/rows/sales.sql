-- Sales of company 1 for `bench/run --rows`, rows from..to (psql variables "from" and "to",
-- 1-based; a larger count only adds the rows after those already loaded). Sale g is made at
-- 1 May 2024 00:00 (UTC+7) + (g - 1) * 5 minutes, with its code dated that day (UTC+7) and its
-- counter following "jli", the greatest counter in use when the step starts, so codes never repeat
-- those of the data set or of sales the server created meanwhile; the counter row is moved past
-- them. Two lines each; every tenth sale is unpaid and has its receivable (trx_piutang, same
-- code); every tenth has an expense (trx_pengeluaran) at its time. The search '01052024' finds the
-- 288 sales of 1 May 2024 at every count.
-- Run in one transaction (psql -1).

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

UPDATE trx_code_counter SET counter = :jli + :to - :from + 1 WHERE prefix = 'JLI';
