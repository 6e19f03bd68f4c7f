-- Turnover report fixture. Companies 'Toko A & <B>' (the caller's) and 'Toko Lain' (another
-- owner's) exist before this runs. Stamps are UTC; the shop's days run at UTC+7, so 2024-01-31
-- 16:30 UTC is still the shop's 31 January and 17:30 UTC already its 1 February.
INSERT INTO outlet (comp_id, outlet_name) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'Cabang Utara');
INSERT INTO outlet (comp_id, outlet_name) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'Cabang Selatan');
INSERT INTO outlet (comp_id, outlet_name) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko Lain'), 'Outlet Lain');

-- Sales of A: 150 with three lines (Utara), 200 with one line (Selatan, last hour of 31 January),
-- 50 without lines and outlet (first hour of 1 February), and a deleted one. One sale of B.
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-10012024-00000001', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), (SELECT id FROM outlet WHERE outlet_name = 'Cabang Utara'), 150, '2024-01-10 03:00:00');
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-31012024-00000002', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), (SELECT id FROM outlet WHERE outlet_name = 'Cabang Selatan'), 200, '2024-01-31 16:30:00');
INSERT INTO trx_jual (trx_code, comp_id, grand_total, created_at) VALUES ('JLI-01022024-00000003', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 50, '2024-01-31 17:30:00');
INSERT INTO trx_jual (trx_code, comp_id, grand_total, created_at, deleted_at) VALUES ('JLI-15012024-00000004', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 999, '2024-01-15 03:00:00', '2024-01-16 03:00:00');
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-15012024-00000005', (SELECT id FROM company WHERE comp_name = 'Toko Lain'), (SELECT id FROM outlet WHERE outlet_name = 'Outlet Lain'), 700, '2024-01-15 03:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, harga_jual_total, sub_total) VALUES ('JLI-10012024-00000001', 1, 1, 50, 50);
INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, harga_jual_total, sub_total) VALUES ('JLI-10012024-00000001', 2, 2, 25, 50);
INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, harga_jual_total, sub_total) VALUES ('JLI-10012024-00000001', 3, 1, 50, 50);
INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, harga_jual_total, sub_total) VALUES ('JLI-31012024-00000002', 1, 4, 50, 200);
INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, harga_jual_total, sub_total) VALUES ('JLI-15012024-00000004', 1, 1, 999, 999);
INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, harga_jual_total, sub_total) VALUES ('JLI-15012024-00000005', 9, 1, 700, 700);

-- Service orders of A by their own date tgl: 80 with two lines (Utara), 120 with one line
-- (Selatan), 80 without lines or outlet, 60 with one line and no tgl. One order of B.
INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, grand_total, tgl, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES ('JSA-05012024-00000001', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), (SELECT id FROM outlet WHERE outlet_name = 'Cabang Utara'), 80, '2024-01-05 03:00:00', '', '', '', '', '', 'null', '');
INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, grand_total, tgl, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES ('JSA-20012024-00000002', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), (SELECT id FROM outlet WHERE outlet_name = 'Cabang Selatan'), 120, '2024-01-31 16:59:59', '', '', '', '', '', 'null', '');
INSERT INTO trx_jasa (jasa_trx_code, comp_id, grand_total, tgl, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES ('JSA-25012024-00000003', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 80, '2024-01-25 03:00:00', '', '', '', '', '', 'null', '');
INSERT INTO trx_jasa (jasa_trx_code, comp_id, grand_total, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES ('JSA-26012024-00000004', (SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 60, '', '', '', '', '', 'null', '');
INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, grand_total, tgl, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES ('JSA-15012024-00000005', (SELECT id FROM company WHERE comp_name = 'Toko Lain'), (SELECT id FROM outlet WHERE outlet_name = 'Outlet Lain'), 500, '2024-01-15 03:00:00', '', '', '', '', '', 'null', '');
INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_id, jasa_nominal) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'JSA-05012024-00000001', 1, 50);
INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_id, jasa_nominal) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'JSA-05012024-00000001', 2, 30);
INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_id, jasa_nominal) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'JSA-20012024-00000002', 1, 120);
INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_id, jasa_nominal) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'JSA-26012024-00000004', 1, 60);
INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_id, jasa_nominal) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko Lain'), 'JSA-15012024-00000005', 1, 500);

-- An expense of A: no turnover report reads it.
INSERT INTO trx_pengeluaran (comp_id, user_name, total_harga, description, tgl) VALUES ((SELECT id FROM company WHERE comp_name = 'Toko A & <B>'), 'Kasir', 40, 'listrik', '2024-01-20 03:00:00');
