-- Known figures for the reporting routes, loadable on both databases. Every time is written in UTC
-- (the loader runs it in a UTC session); the shop's days are seven hours ahead, so a row at
-- 2024-02-29 20:00 UTC is on the shop's 1 March and one at 2024-03-03 17:00 UTC on its 4 March.
-- Company 100 (outlets 11 and 12) is the caller's; company 200 (outlet 21) is another shop whose
-- rows must never show, and whose service order holds a damage list that is no JSON.
-- Statements end with ";" at the end of a line; no text holds a ";".

INSERT INTO company (id, comp_name, comp_image) VALUES (100, 'Toko Satu', '');
INSERT INTO company (id, comp_name, comp_image) VALUES (200, 'Toko Dua', '');
INSERT INTO outlet (id, comp_id, outlet_name) VALUES (11, 100, 'Pusat');
INSERT INTO outlet (id, comp_id, outlet_name) VALUES (12, 100, 'Cabang');
INSERT INTO outlet (id, comp_id, outlet_name) VALUES (21, 200, 'Dua Pusat');

INSERT INTO status_jasa (id, nm) VALUES (1, 'Antri');
INSERT INTO status_jasa (id, nm) VALUES (2, 'Proses');
INSERT INTO status_jasa (id, nm) VALUES (3, 'Selesai');
INSERT INTO status_work (id, nm) VALUES (1, 'Dikerjakan');
INSERT INTO status_work (id, nm) VALUES (2, 'Beres');
INSERT INTO status_work (id, nm) VALUES (3, 'Batal');

INSERT INTO produk (id, comp_id, nama) VALUES (1, 100, 'Baterai');
INSERT INTO produk (id, comp_id, nama) VALUES (2, 100, 'LCD');
INSERT INTO produk (id, comp_id, nama) VALUES (3, 100, 'Casing');
INSERT INTO produk (id, comp_id, nama) VALUES (4, 200, 'Kabel');
INSERT INTO jasa (id, comp_id, nama) VALUES (1, 100, 'Ganti LCD');
INSERT INTO jasa (id, comp_id, nama) VALUES (2, 100, 'Servis Mesin');
INSERT INTO jasa (id, comp_id, nama) VALUES (3, 200, 'Pasang Kaca');

-- Sales. Shop days: JLI-1 on 1 March (20:00 UTC the day before), JLI-2 on 3 March, JLI-3 on
-- 4 March (after the range), JLI-4 of company 200 on 2 March.
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-01032024-00000001', 100, 11, 280000, '2024-02-29 20:00:00');
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-03032024-00000002', 100, 12, 55000, '2024-03-03 05:00:00');
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-04032024-00000003', 100, 11, 1250000, '2024-03-03 18:30:00');
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('JLI-02032024-00000004', 200, 21, 140000, '2024-03-02 03:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-01032024-00000001', 100, 11, 1, 'Baterai', 10000, 3, 30000, '2024-02-29 20:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-01032024-00000001', 100, 11, 2, 'LCD', 250000, 1, 250000, '2024-02-29 20:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-03032024-00000002', 100, 12, 1, 'Baterai', 10000, 2, 20000, '2024-03-03 05:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-03032024-00000002', 100, 12, 3, 'Casing', 5000, 4, 20000, '2024-03-03 05:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-03032024-00000002', 100, 12, 0, 'Ongkos pasang', 15000, 1, 15000, '2024-03-03 05:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-04032024-00000003', 100, 11, 2, 'LCD', 250000, 5, 1250000, '2024-03-03 18:30:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty, sub_total, created_at) VALUES ('JLI-02032024-00000004', 200, 21, 4, 'Kabel', 20000, 7, 140000, '2024-03-02 03:00:00');

-- A purchase: no dashboard figure reads purchases (only the drawer rows they leave).
INSERT INTO trx_beli (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES ('BLI-01032024-00000001', 100, 11, 300000, '2024-03-01 01:00:00');
INSERT INTO trx_beli_detail (trx_beli_code, produk_id, qty, harga_beli, sub_total) VALUES ('BLI-01032024-00000001', 2, 2, 150000, 300000);

-- Drawer rows of company 100 on 28 February, 1 and 2 March (balances 100000, 150000, 120000), one
-- on the shop's 4 March (900000) and a deleted one on 3 March; company 200 on 2 March.
INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, tgl, created_at) VALUES (1, 100, 11, 1, 0, 100000, 100000, 0, 100000, 'Modal', '2024-02-28 03:00:00', '2024-02-28 03:00:00');
INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, tgl, created_at) VALUES (2, 100, 11, 1, 100000, 150000, 50000, 0, 150000, 'Setor', '2024-03-01 03:00:00', '2024-03-01 03:00:00');
INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, tgl, created_at) VALUES (3, 100, 11, 1, 150000, 120000, 0, 30000, 120000, 'Beli', '2024-03-02 03:00:00', '2024-03-02 03:00:00');
INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, tgl, created_at) VALUES (4, 100, 11, 1, 120000, 900000, 780000, 0, 900000, 'Setor', '2024-03-03 18:30:00', '2024-03-03 18:30:00');
INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, tgl, created_at, deleted_at) VALUES (5, 100, 11, 1, 120000, 777777, 657777, 0, 777777, 'Salah', '2024-03-03 10:00:00', '2024-03-03 10:00:00', '2024-03-03 11:00:00');
INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, tgl, created_at) VALUES (6, 200, 21, 1, 0, 555555, 555555, 0, 555555, 'Modal', '2024-03-02 04:00:00', '2024-03-02 04:00:00');

-- Debts: the last second of the shop's 3 March counts, its next second does not; a receivable at
-- the shop's 29 February 23:59 does not.
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('BLI-01032024-00000001', 100, 11, 60000, 10000, 50000, '2024-03-01 05:00:00');
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('HUT-03032024-00000001', 100, 11, 7000, 0, 7000, '2024-03-03 16:59:59');
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('HUT-04032024-00000002', 100, 11, 100, 0, 100, '2024-03-03 17:00:00');
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('HUT-02032024-00000003', 200, 21, 3333, 0, 3333, '2024-03-02 03:00:00');
INSERT INTO trx_piutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('JLI-02032024-00000009', 100, 12, 100000, 20000, 80000, '2024-03-02 02:00:00');
INSERT INTO trx_piutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('PIU-29022024-00000001', 100, 12, 9, 0, 9, '2024-02-29 16:59:00');
INSERT INTO trx_piutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES ('PIU-02032024-00000002', 200, 21, 4444, 0, 4444, '2024-03-02 03:00:00');

-- Expenses.
INSERT INTO trx_pengeluaran (comp_id, outlet_id, total_harga, description, tgl) VALUES (100, 11, 25000, 'Listrik', '2024-03-01 04:00:00');
INSERT INTO trx_pengeluaran (comp_id, outlet_id, total_harga, description, tgl) VALUES (100, 12, 12500, 'Air', '2024-03-03 08:00:00');
INSERT INTO trx_pengeluaran (comp_id, outlet_id, total_harga, description, tgl) VALUES (100, 11, 999, 'Parkir', '2024-03-03 20:00:00');
INSERT INTO trx_pengeluaran (comp_id, outlet_id, total_harga, description, tgl) VALUES (200, 21, 4444, 'Sewa', '2024-03-02 04:00:00');

-- Service orders with their lines (each line dated like its order). JSA-3 has no lines; JSA-4 is on
-- the shop's 4 March. Work statuses: 1 in progress, 2 done, 3 cancelled, 4 none of these.
-- Technicians 7 and 10 share the name Budi; technician 0 is a line without one.
INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, status_jasa, keterangan, kerusakan, comp_nama, outlet_nama, shift_nama, sn, kelengkapan, created_at) VALUES (1, 'JSA-01032024-00000001', 100, 11, 1, 'Ganti layar', '[{"id":1,"nm":"Layar pecah"}]', '', '', '', '', '', '2024-03-01 02:00:00');
INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, status_jasa, keterangan, kerusakan, comp_nama, outlet_nama, shift_nama, sn, kelengkapan, created_at) VALUES (2, 'JSA-02032024-00000002', 100, 12, 2, 'Mati total', 'null', '', '', '', '', '', '2024-03-02 03:00:00');
INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, status_jasa, keterangan, kerusakan, comp_nama, outlet_nama, shift_nama, sn, kelengkapan, created_at) VALUES (3, 'JSA-03032024-00000003', 100, 11, 2, 'Cek baterai', '[]', '', '', '', '', '', '2024-03-03 04:00:00');
INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, status_jasa, keterangan, kerusakan, comp_nama, outlet_nama, shift_nama, sn, kelengkapan, created_at) VALUES (4, 'JSA-04032024-00000004', 100, 11, 1, 'Ganti port', '[]', '', '', '', '', '', '2024-03-03 18:30:00');
INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, status_jasa, keterangan, kerusakan, comp_nama, outlet_nama, shift_nama, sn, kelengkapan, created_at) VALUES (5, 'JSA-02032024-00000005', 200, 21, 1, 'Kaca retak', 'bukan json', '', '', '', '', '', '2024-03-02 03:00:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (1, 'JSA-01032024-00000001', 100, 11, 7, 'Budi', 1, 2, 250000, 50000, '2024-03-01 02:00:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (2, 'JSA-01032024-00000001', 100, 11, 8, 'Andi', 2, 1, 0, 30000, '2024-03-01 02:00:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (3, 'JSA-02032024-00000002', 100, 12, 7, 'Budi', 2, 3, 10000, 20000, '2024-03-02 03:00:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (4, 'JSA-02032024-00000002', 100, 12, 10, 'Budi', 2, 4, 5000, 10000, '2024-03-02 03:00:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (5, 'JSA-02032024-00000002', 100, 12, 0, '', 1, 1, 1000, 99999, '2024-03-02 03:00:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (6, 'JSA-04032024-00000004', 100, 11, 9, 'Citra', 1, 2, 400000, 70000, '2024-03-03 18:30:00');
INSERT INTO trx_jasa_detail (id, jasa_trx_code, comp_id, outlet_id, teknisi_id, teknisi_nama, jasa_id, status_work, harga_jual_total, teknisi_nom, created_at) VALUES (7, 'JSA-02032024-00000005', 200, 21, 20, 'Dedi', 3, 2, 30000, 40000, '2024-03-02 03:00:00');
