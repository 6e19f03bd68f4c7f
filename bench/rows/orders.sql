-- Service orders of company 1 for `bench/run --rows`, rows from..to (variables as in sales.sql,
-- counters following "jsa"): order g is made a minute after sale g, one line each, statuses 1 to 3
-- in turn. The search '01052024' and the day filter 2024-05-01 find the 288 orders of 1 May 2024
-- at every count.
-- Run in one transaction (psql -1).

INSERT INTO status_jasa (id, nm, ket) VALUES (1, 'Masuk', 'masuk'), (2, 'Proses', 'proses'), (3, 'Selesai', 'selesai')
ON CONFLICT (id) DO NOTHING;
INSERT INTO status_work (id, nm, ket) VALUES (1, 'Antri', 'antri'), (2, 'Dikerjakan', 'dikerjakan'), (3, 'Selesai', 'selesai')
ON CONFLICT (id) DO NOTHING;
SELECT setval(pg_get_serial_sequence('status_jasa', 'id'), (SELECT max(id) FROM status_jasa));
SELECT setval(pg_get_serial_sequence('status_work', 'id'), (SELECT max(id) FROM status_work));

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

UPDATE trx_code_counter SET counter = :jsa + :to - :from + 1 WHERE prefix = 'JSA';
