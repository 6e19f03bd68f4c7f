-- A few rows of each kind for company 1 (outlet 1, owner login 1, as `seed` writes them), so that
-- the scanned lists and id routes have rows to find. Plain INSERT ... VALUES: the same text loads
-- into PostgreSQL and MariaDB. Ids are left to the tables; on a freshly seeded database the rows of
-- each table get ids 1, 2, 3.

INSERT INTO brand (comp_id, outlet_id, nama, tampil_di) VALUES
  (1, 0, 'Brand Satu', 0), (1, 0, 'Brand Dua', 1), (1, 0, 'Brand Tiga', 2);
INSERT INTO model (outlet_id, comp_id, brand_id, nama, keterangan) VALUES
  (NULL, 1, 1, 'Model Satu', 'seri 1'), (NULL, 1, 2, 'Model Dua', 'seri 2'), (NULL, 1, 3, 'Model Tiga', 'seri 3');
INSERT INTO kategori (outlet_id, comp_id, nama, parent_id, tampil_di) VALUES
  (1, 1, 'Layar', 0, 0), (1, 1, 'Baterai', 0, 1), (1, 1, 'Casing', 0, 2);
INSERT INTO m_jenis_jasa (nm) VALUES ('Servis'), ('Ganti part'), ('Cek');
INSERT INTO jasa (outlet_id, comp_id, nama, ket, jenis_jasa, harga) VALUES
  (1, 1, 'Ganti layar', 'layar', '1', 150000), (1, 1, 'Ganti baterai', 'baterai', '2', 90000),
  (1, 1, 'Cek mesin', 'mesin', '3', 25000);
INSERT INTO m_kerusakan (comp_id, outlet_id, nm) VALUES (1, 1, 'Layar pecah'), (1, 1, 'Mati total'), (1, 1, 'Air');
INSERT INTO m_tags (tags) VALUES ('garansi'), ('cepat'), ('vip');
INSERT INTO m_alat (comp_id, outlet_id, nama, ket, harga, stok) VALUES
  (1, 1, 'Obeng', 'set', 50000, 2), (1, 1, 'Solder', 'listrik', 120000, 1), (1, 1, 'Pinset', 'baja', 15000, 5);
INSERT INTO m_tipe_payment (nm) VALUES ('Tunai'), ('Transfer'), ('QRIS');
INSERT INTO groups (nama) VALUES ('Umum'), ('Grosir'), ('Langganan');
INSERT INTO settings (name, description, data_type, value, comp_id, outlet_id) VALUES
  ('margin_teknisi', 'Margin teknisi', 'number', '10', 1, 1), ('ppn', 'PPN', 'number', '11', 1, 1),
  ('nama_struk', 'Nama di struk', 'text', 'Toko', 1, NULL);
INSERT INTO m_profile (comp_id, outlet_id, is_registered, user_id, nama, email, alamat, no_hp) VALUES
  (1, 1, 0, 0, 'Pelanggan Satu', 'satu@example.com', 'Bandung', '+6281300000001'),
  (1, 1, 0, 0, 'Pelanggan Dua', 'dua@example.com', 'Jakarta', '+6281300000002'),
  (1, 1, 0, 0, 'Pemasok Tiga', 'tiga@example.com', 'Bogor', '+6281300000003');
INSERT INTO produk (comp_id, nama) VALUES (1, 'Barang Satu'), (1, 'Barang Dua'), (1, 'Barang Tiga');
INSERT INTO stok (produk_id, jml, hpp) VALUES (1, 100, 25000), (2, 100, 30000), (3, 100, 35000);
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, grand_total, created_at) VALUES
  ('JLI-10012024-00000001', 1, 1, 75000, '2024-01-10 08:00:00'),
  ('JLI-11012024-00000002', 1, 1, 50000, '2024-01-11 09:00:00'),
  ('JLI-12012024-00000003', 1, 1, 25000, '2024-01-12 10:00:00');
INSERT INTO trx_jual_detail (trx_jual_code, comp_id, outlet_id, produk_id, produk_name, harga_jual_total, qty,
                             sub_total, created_at) VALUES
  ('JLI-10012024-00000001', 1, 1, 1, 'Barang Satu', 25000, 3, 75000, '2024-01-10 08:00:00'),
  ('JLI-11012024-00000002', 1, 1, 2, 'Barang Dua', 25000, 2, 50000, '2024-01-11 09:00:00'),
  ('JLI-12012024-00000003', 1, 1, 3, 'Barang Tiga', 25000, 1, 25000, '2024-01-12 10:00:00');
INSERT INTO trx_beli (trx_code, comp_id, outlet_id, customer_id, customer_nama, created_at) VALUES
  ('BLI-10012024-00000001', 1, 1, 3, 'Pemasok Tiga', '2024-01-10 08:00:00'),
  ('BLI-11012024-00000002', 1, 1, 3, 'Pemasok Tiga', '2024-01-11 09:00:00'),
  ('BLI-12012024-00000003', 1, 1, 3, 'Pemasok Tiga', '2024-01-12 10:00:00');
-- MariaDB's text columns have no default: the service orders give each of them.
INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, customer_id, customer_nama, grand_total, keterangan,
                      comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES
  ('JSA-10012024-00000001', 1, 1, 1, 'Pelanggan Satu', 150000, 'layar', 'Toko', 'Outlet', 'admin', 'SN1', 'layar', 'unit'),
  ('JSA-11012024-00000002', 1, 1, 2, 'Pelanggan Dua', 90000, 'baterai', 'Toko', 'Outlet', 'admin', 'SN2', 'baterai', 'unit'),
  ('JSA-12012024-00000003', 1, 1, 1, 'Pelanggan Satu', 25000, 'mesin', 'Toko', 'Outlet', 'admin', 'SN3', 'mesin', 'unit');
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES
  ('HUT-10012024-00000001', 1, 1, 50000, 20000, 30000, '2024-01-10 09:00:00'),
  ('HUT-11012024-00000002', 1, 1, 40000, 0, 40000, '2024-01-11 09:00:00'),
  ('HUT-12012024-00000003', 1, 1, 30000, 10000, 20000, '2024-01-12 09:00:00');
INSERT INTO trx_piutang (trx_code, comp_id, outlet_id, nominal, jmlh_terbayar, sisa, created_at) VALUES
  ('PIU-10012024-00000001', 1, 1, 75000, 25000, 50000, '2024-01-10 10:00:00'),
  ('PIU-11012024-00000002', 1, 1, 60000, 0, 60000, '2024-01-11 10:00:00'),
  ('PIU-12012024-00000003', 1, 1, 45000, 15000, 30000, '2024-01-12 10:00:00');
INSERT INTO trx_pengeluaran (comp_id, outlet_id, total_harga, description, tgl) VALUES
  (1, 1, 15000, 'Belanja', '2024-01-10 11:00:00'), (1, 1, 20000, 'Listrik', '2024-01-11 11:00:00'),
  (1, 1, 5000, 'Parkir', '2024-01-12 11:00:00');
INSERT INTO kas_laci (comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran,
                      total_saldo, keterangan, tgl, created_at) VALUES
  (1, 1, 1, 1000000, 1075000, 75000, 0, 1075000, 'Setor', '2024-01-10 12:00:00', '2024-01-10 12:00:00'),
  (1, 1, 1, 1075000, 1055000, 0, 20000, 1055000, 'Tarik', '2024-01-11 12:00:00', '2024-01-11 12:00:00'),
  (1, 1, 1, 1055000, 1080000, 25000, 0, 1080000, 'Setor', '2024-01-12 12:00:00', '2024-01-12 12:00:00');
INSERT INTO payment_hutang (comp_id, outlet_id, hutang_id, tgl, nominal_bayar, notes, tipe_bayar, created_at) VALUES
  (1, 1, 1, '2024-01-10 09:30:00', 20000, 'cicilan', 1, '2024-01-10 09:30:00'),
  (1, 1, 3, '2024-01-12 09:30:00', 10000, 'cicilan', 1, '2024-01-12 09:30:00');
INSERT INTO payment_piutang (comp_id, outlet_id, piutang_id, tgl, nominal_bayar, notes, tipe_bayar, created_at) VALUES
  (1, 1, 1, '2024-01-10 10:30:00', 25000, 'cicilan', 1, '2024-01-10 10:30:00'),
  (1, 1, 3, '2024-01-12 10:30:00', 15000, 'cicilan', 1, '2024-01-12 10:30:00');
INSERT INTO stok_opname (outlet_id, comp_id, prd_id, jumlah_tercatat, jumlah_dihitung, selisih, date, keterangan,
                         created_at) VALUES
  (1, 1, 1, 100, 100, 0, '2024-01-13 08:00:00', 'cocok', '2024-01-13 08:00:00'),
  (1, 1, 2, 100, 99, -1, '2024-01-13 08:00:00', 'hilang satu', '2024-01-13 08:00:00');
