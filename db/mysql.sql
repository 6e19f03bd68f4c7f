-- kiravbooks database schema for MySQL / MariaDB.
--
-- Load into an empty database:  mariadb --database=<db> < db/mysql.sql
-- Tables are created in dependency order, one block per table. Time columns
-- are DATETIME(6) holding UTC; connections must run with time_zone '+00:00'
-- so that the CURRENT_TIMESTAMP(6) defaults are UTC as well. Money is DOUBLE.
-- Rows are not inserted here (`kiravbooks seed` writes the default rows), but
-- for the five rows of trx_code_counter, where the code sequences start from.
-- `kiravbooks migrate` carries this file (compiled in) and runs its own statements
-- where a database lacks what they make: trx_piutang and trx_hutang with their
-- keys, indexes and triggers, and the blocks "Row counts of the paged lists"
-- and "Dashboard indexes", which it finds by those banner titles.

-- ===========================================================================
-- Accounts and tenancy
-- ===========================================================================

-- ---------------------------------------------------------------------------
-- m_role: general roles of accounts (1 = seeded admin, 2 = registered and
-- staff accounts, 3 = Google sign-up). Hard deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE `m_role` (
    `id`  BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `nm`  TEXT,                            -- role name
    `ket` TEXT                             -- remark
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- m_role_company: roles of a member inside a company (1 = company creator).
-- Hard deletes; refused while a membership still uses the role.
-- ---------------------------------------------------------------------------
CREATE TABLE `m_role_company` (
    `id`  BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `nm`  TEXT,                            -- role name
    `ket` TEXT                             -- remark
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- m_shift: named work periods, shared by all companies. Hard deletes;
-- refused while a membership still uses the shift.
-- ---------------------------------------------------------------------------
CREATE TABLE `m_shift` (
    `id` BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `nm` VARCHAR(255)                      -- shift name
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- m_country_code: read-only list of countries and dialling codes.
-- ---------------------------------------------------------------------------
CREATE TABLE `m_country_code` (
    `id`          BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `nama_negara` VARCHAR(255),            -- country name
    `singkatan`   VARCHAR(255),            -- country abbreviation
    `phone_code`  INT                      -- dialling code without "+"
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- login: user accounts. Soft deletes (deleted_at). An empty e-mail is stored
-- as NULL, so the unique e-mail allows any number of accounts without one.
-- role_id names m_role.id; no foreign key, because the seed writes its
-- account before the role row exists. google_uid is VARCHAR(255) rather than
-- TEXT so that it can carry a full unique index.
-- The e-mail stays taken by a deleted account; the phone is unique among live
-- accounts only (an empty phone is none), so that sign-in by phone finds one
-- account. MySQL has no partial index: hp_live holds the phone of a live
-- account and NULL otherwise, and its unique key (which allows any number of
-- NULLs) does what PostgreSQL's partial index does.
-- ---------------------------------------------------------------------------
CREATE TABLE `login` (
    `id`                           BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `email`                        VARCHAR(255),  -- NULL when the account has none
    `email_verified`               INT,           -- 1 for Google sign-up, else 0
    `alamat`                       VARCHAR(255),  -- postal address
    `verification_code_email`      VARCHAR(255),
    `verification_code_password`   VARCHAR(255),  -- stored password-reset code
    `verification_token_date_pass` DATETIME(6),   -- when the reset code was stored
    `password`                     VARCHAR(255),  -- bcrypt hash
    `nama`                         VARCHAR(255),  -- person's name
    `hp`                           VARCHAR(255),  -- phone, normally +62...
    `photo`                        VARCHAR(255),  -- path or address of the photo
    `role_id`                      BIGINT,        -- general role (m_role.id)
    `google_uid`                   VARCHAR(255),  -- Google account id, NULL otherwise
    `token_c2_s`                   VARCHAR(255),
    `token_s2_s`                   VARCHAR(255),
    `created_at`                   DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `updated_at`                   DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `deleted_at`                   DATETIME(6),   -- soft-delete stamp
    `hp_live`                      VARCHAR(255) GENERATED ALWAYS AS
        (CASE WHEN `deleted_at` IS NULL AND `hp` <> '' THEN `hp` END) STORED,
    UNIQUE KEY `uni_login_email` (`email`),
    UNIQUE KEY `uni_login_google_uid` (`google_uid`),
    UNIQUE KEY `uni_login_hp_live` (`hp_live`),
    KEY `idx_login_hp` (`hp`),
    KEY `idx_login_deleted_at` (`deleted_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- login_auths: open login sessions, one row per (account, session uuid).
-- Rows are deleted outright on logout, refresh and the next sign-in.
-- ---------------------------------------------------------------------------
CREATE TABLE `login_auths` (
    `id`         BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `user_id`    BIGINT NOT NULL,              -- account (login.id)
    `auth_uuid`  VARCHAR(255) NOT NULL,        -- session id, version-4 UUID text
    `expires_in` BIGINT,                       -- Unix seconds when the token expires
    KEY `idx_login_auths_user_uuid` (`user_id`, `auth_uuid`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- company: the shops ("toko") of the installation. Soft deletes. E-mail and
-- phone are each unique among live companies (an empty one is none), through
-- generated columns as for login.hp.
-- ---------------------------------------------------------------------------
CREATE TABLE `company` (
    `id`          BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `comp_name`   VARCHAR(255),            -- shop name
    `comp_alamat` VARCHAR(255),            -- address
    `comp_email`  VARCHAR(255),
    `comp_image`  VARCHAR(255),            -- public address of the logo, empty when none
    `comp_phone`  VARCHAR(255),
    `created_at`  DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `updated_at`  DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `deleted_at`  DATETIME(6),             -- soft-delete stamp
    `comp_email_live` VARCHAR(255) GENERATED ALWAYS AS
        (CASE WHEN `deleted_at` IS NULL AND `comp_email` <> '' THEN `comp_email` END) STORED,
    `comp_phone_live` VARCHAR(255) GENERATED ALWAYS AS
        (CASE WHEN `deleted_at` IS NULL AND `comp_phone` <> '' THEN `comp_phone` END) STORED,
    UNIQUE KEY `uni_company_email_live` (`comp_email_live`),
    UNIQUE KEY `uni_company_phone_live` (`comp_phone_live`),
    KEY `idx_company_deleted_at` (`deleted_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- outlet: branches of a company. Soft deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE `outlet` (
    `id`            BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `comp_id`       BIGINT,                -- owning company
    `outlet_name`   VARCHAR(255),
    `outlet_alamat` VARCHAR(255),          -- address
    `outlet_phone`  VARCHAR(255),
    `created_at`    DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `updated_at`    DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `deleted_at`    DATETIME(6),           -- soft-delete stamp
    KEY `idx_outlet_comp_id` (`comp_id`),
    KEY `idx_outlet_deleted_at` (`deleted_at`),
    CONSTRAINT `fk_outlet_company` FOREIGN KEY (`comp_id`)
        REFERENCES `company` (`id`) ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- kas_laci: cash-drawer ledger, one row per movement of a company's drawer.
-- The company's balance is its newest live row: greatest created_at, then
-- lowest id. saldo_akhir = total_saldo = saldo_awal + total_penerimaan
-- - total_pengeluaran.
-- ---------------------------------------------------------------------------
CREATE TABLE `kas_laci` (
    `id`                BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `trx_code`          VARCHAR(255),              -- purchase code, empty otherwise
    `comp_id`           BIGINT NOT NULL,           -- company
    `outlet_id`         BIGINT,                    -- outlet of the movement
    `user_id`           BIGINT NOT NULL,           -- user who made the movement
    `saldo_awal`        DOUBLE NOT NULL,           -- balance before
    `saldo_akhir`       DOUBLE NOT NULL,           -- balance after
    `total_penerimaan`  DOUBLE NOT NULL,           -- amount received
    `total_pengeluaran` DOUBLE NOT NULL,           -- amount paid out
    `total_saldo`       DOUBLE NOT NULL,           -- balance after (= saldo_akhir)
    `keterangan`        VARCHAR(255) NOT NULL,     -- description
    `shift_id`          BIGINT,                    -- shift of the movement
    `tgl`               DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),  -- time of the movement
    `created_at`        DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),  -- orders the rows
    `updated_at`        DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `deleted_at`        DATETIME(6),               -- soft-delete stamp
    KEY `idx_kas_laci_comp_newest` (`comp_id`, `created_at`, `id`),
    KEY `idx_kas_laci_deleted_at` (`deleted_at`),
    CONSTRAINT `fk_kas_laci_company` FOREIGN KEY (`comp_id`)
        REFERENCES `company` (`id`) ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- company_user: memberships of accounts in companies, with a company role and
-- optionally an outlet and a shift. Soft deletes. Nothing is unique.
-- ---------------------------------------------------------------------------
CREATE TABLE `company_user` (
    `id`         BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `comp_id`    BIGINT,                   -- company
    `user_id`    BIGINT,                   -- account
    `outlet_id`  BIGINT,                   -- outlet, or NULL
    `shift_id`   BIGINT,                   -- shift, or NULL
    `role_id`    BIGINT,                   -- company role
    `created_at` DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `updated_at` DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `deleted_at` DATETIME(6),              -- soft-delete stamp
    KEY `idx_company_user_user_id` (`user_id`),
    KEY `idx_company_user_comp_id` (`comp_id`),
    KEY `idx_company_user_outlet_id` (`outlet_id`),
    KEY `idx_company_user_shift_id` (`shift_id`),
    KEY `idx_company_user_role_id` (`role_id`),
    KEY `idx_company_user_deleted_at` (`deleted_at`),
    CONSTRAINT `fk_company_user_company` FOREIGN KEY (`comp_id`)
        REFERENCES `company` (`id`) ON DELETE RESTRICT,
    CONSTRAINT `fk_company_user_login` FOREIGN KEY (`user_id`)
        REFERENCES `login` (`id`) ON DELETE RESTRICT,
    CONSTRAINT `fk_company_user_outlet` FOREIGN KEY (`outlet_id`)
        REFERENCES `outlet` (`id`) ON DELETE RESTRICT,
    CONSTRAINT `fk_company_user_shift` FOREIGN KEY (`shift_id`)
        REFERENCES `m_shift` (`id`) ON DELETE RESTRICT,
    CONSTRAINT `fk_company_user_role` FOREIGN KEY (`role_id`)
        REFERENCES `m_role_company` (`id`) ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- settings: named per-company settings, values held as text. Hard deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE `settings` (
    `id`          BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `name`        VARCHAR(255) NOT NULL,   -- setting key, e.g. margin_teknisi
    `description` VARCHAR(255) NOT NULL,
    `data_type`   VARCHAR(255) NOT NULL,   -- type tag of the value
    `value`       VARCHAR(255) NOT NULL,
    `comp_id`     BIGINT,                  -- owning company
    `outlet_id`   BIGINT,                  -- outlet, or NULL
    KEY `idx_settings_comp_id` (`comp_id`),
    CONSTRAINT `fk_settings_company` FOREIGN KEY (`comp_id`)
        REFERENCES `company` (`id`) ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- m_profile: a company's contact book. Soft deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE `m_profile` (
    `id`            BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `comp_id`       BIGINT,                -- company
    `outlet_id`     BIGINT,                -- outlet, or NULL
    `is_registered` BIGINT,                -- mark: the contact is a registered user
    `user_id`       BIGINT,                -- that user's account
    `nama`          VARCHAR(255),
    `email`         VARCHAR(255),
    `alamat`        VARCHAR(255),
    `no_hp`         VARCHAR(255),
    `created_at`    DATETIME(6) DEFAULT CURRENT_TIMESTAMP(6),
    `updated_at`    DATETIME(6),           -- no default: NULL on insert
    `deleted_at`    DATETIME(6),           -- soft-delete stamp
    KEY `idx_m_profile_comp_id` (`comp_id`),
    KEY `idx_m_profile_deleted_at` (`deleted_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ===========================================================================
-- Catalogue lists
-- ===========================================================================

-- brand: brand names per company and outlet.
CREATE TABLE brand (
    id        BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id   BIGINT NOT NULL DEFAULT 0,
    outlet_id BIGINT NOT NULL DEFAULT 0,
    nama      VARCHAR(255) NOT NULL DEFAULT '',
    tampil_di BIGINT NOT NULL DEFAULT 0,
    KEY idx_brand_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE model (
    id         BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    outlet_id  BIGINT NULL,
    comp_id    BIGINT NOT NULL DEFAULT 0,
    brand_id   BIGINT NOT NULL DEFAULT 0,
    nama       VARCHAR(255) NOT NULL DEFAULT '',
    keterangan VARCHAR(255) NOT NULL DEFAULT '',
    KEY idx_model_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE kategori (
    id        BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    outlet_id BIGINT NULL,
    comp_id   BIGINT NOT NULL DEFAULT 0,
    nama      VARCHAR(255) NOT NULL DEFAULT '',
    parent_id BIGINT NOT NULL DEFAULT 0,
    tampil_di BIGINT NOT NULL DEFAULT 0,
    KEY idx_kategori_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE `groups` (
    id   BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    nama VARCHAR(255) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE jasa (
    id         BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    outlet_id  BIGINT NULL,
    comp_id    BIGINT NOT NULL,
    nama       VARCHAR(255) NOT NULL DEFAULT '',
    ket        VARCHAR(255) NOT NULL DEFAULT '',
    jenis_jasa VARCHAR(255) NOT NULL DEFAULT '',
    harga      DOUBLE NOT NULL DEFAULT 0,
    created_at DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    created_by BIGINT NOT NULL DEFAULT 0,
    KEY idx_jasa_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE m_jenis_jasa (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    nm VARCHAR(255) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE m_kerusakan (
    id        BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id   BIGINT NOT NULL DEFAULT 0,
    outlet_id BIGINT NULL,
    nm        VARCHAR(255) NOT NULL DEFAULT '',
    KEY idx_m_kerusakan_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE m_tags (
    id   BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    tags VARCHAR(255) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE m_alat (
    id         BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id    BIGINT NOT NULL DEFAULT 0,
    outlet_id  BIGINT NULL,
    nama       VARCHAR(255) NOT NULL DEFAULT '',
    ket        VARCHAR(255) NOT NULL DEFAULT '',
    harga      DOUBLE NOT NULL DEFAULT 0,
    stok       BIGINT NOT NULL DEFAULT 0,
    created_by BIGINT NOT NULL DEFAULT 0,
    created_at DATETIME(6) NULL,
    updated_at DATETIME(6) NULL,
    KEY idx_m_alat_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE m_tipe_payment (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    nm VARCHAR(255) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE status_jasa (
    id  BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    nm  VARCHAR(255) NOT NULL DEFAULT '',
    ket VARCHAR(255) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE status_work (
    id  BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    nm  VARCHAR(255) NOT NULL DEFAULT '',
    ket VARCHAR(255) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ===========================================================================
-- Products and stock
-- ===========================================================================

-- produk: the goods a company sells and buys; each has one stock row.
CREATE TABLE produk (
    id           BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id      BIGINT NOT NULL DEFAULT 0,
    outlet_id    BIGINT NULL,
    nama         VARCHAR(255) NOT NULL DEFAULT '',
    ket          VARCHAR(255) NOT NULL DEFAULT '',
    brand_id     BIGINT NOT NULL DEFAULT 0,
    model_id     BIGINT NOT NULL DEFAULT 0,
    kateg_id     BIGINT NOT NULL DEFAULT 0,
    use_stok     BIGINT NOT NULL DEFAULT 0,
    p_status     BIGINT NOT NULL DEFAULT 0,
    gudang_id    BIGINT NOT NULL DEFAULT 0,
    created_at   DATETIME(6) NULL,
    created_by   BIGINT NOT NULL DEFAULT 0,
    masa_garansi DATETIME(6) NULL,
    image        VARCHAR(255) NOT NULL DEFAULT '',
    group_id     BIGINT NOT NULL DEFAULT 0,
    KEY idx_produk_comp_id (comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- stok: exactly one row per product, changed under a row lock.
CREATE TABLE stok (
    id        BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    jml       BIGINT NOT NULL DEFAULT 0,
    produk_id BIGINT NOT NULL,
    hpp       DOUBLE NOT NULL DEFAULT 0,
    UNIQUE KEY uq_stok_produk_id (produk_id),
    CONSTRAINT fk_stok_produk FOREIGN KEY (produk_id)
        REFERENCES produk (id) ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- stok_opname: stock counts; a product named by a count cannot be deleted.
CREATE TABLE stok_opname (
    id              BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    outlet_id       BIGINT NULL,
    comp_id         BIGINT NOT NULL DEFAULT 0,
    prd_id          BIGINT NOT NULL,
    jumlah_tercatat BIGINT NOT NULL DEFAULT 0,
    jumlah_dihitung BIGINT NOT NULL DEFAULT 0,
    selisih         BIGINT NOT NULL DEFAULT 0,
    date            DATETIME(6) NULL,
    keterangan      VARCHAR(255) NOT NULL DEFAULT '',
    created_by      BIGINT NOT NULL DEFAULT 0,
    created_at      DATETIME(6) NULL,
    updated_at      DATETIME(6) NULL,
    KEY idx_stok_opname_comp_id (comp_id),
    KEY idx_stok_opname_prd_id (prd_id),
    CONSTRAINT fk_stok_opname_produk FOREIGN KEY (prd_id)
        REFERENCES produk (id) ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ===========================================================================
-- Transactions
-- ===========================================================================

-- ---------------------------------------------------------------------------
-- trx_code_counter: the last counter issued per document kind (JLI sales, BLI
-- purchases, JSA service orders, HUT payables, PIU receivables) by servers
-- before the sequences below; `migrate` and each server start raise the
-- sequences to it and to the newest stored code of each prefix.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_code_counter (
    prefix  VARCHAR(8) NOT NULL PRIMARY KEY,
    counter BIGINT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;
INSERT INTO trx_code_counter (prefix, counter)
VALUES ('JLI', 0), ('BLI', 0), ('JSA', 0), ('HUT', 0), ('PIU', 0);

-- ---------------------------------------------------------------------------
-- trx_code_<prefix>_seq: the counters of each kind's codes, one row per code
-- taken (its AUTO_INCREMENT id). The insert holds nothing until commit, so
-- creations never queue on each other; a rolled-back one leaves a gap. Rows
-- below the newest may be deleted; the newest keeps the counter on servers
-- that recount AUTO_INCREMENT at restart.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_code_jli_seq (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE trx_code_bli_seq (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE trx_code_jsa_seq (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE trx_code_hut_seq (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE trx_code_piu_seq (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- trx_jual: sales; trx_jual_detail: their lines, tied by the sale's code.
-- Amounts are the client's figures. Deleting a sale removes the header only.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_jual (
    id               BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    trx_code         VARCHAR(255) NOT NULL,
    no_invoice       VARCHAR(255) NOT NULL DEFAULT '',
    comp_id          BIGINT NOT NULL DEFAULT 0,
    outlet_id        BIGINT NULL,
    customer_id      BIGINT NOT NULL DEFAULT 0,
    customer_nama    VARCHAR(255) NOT NULL DEFAULT '',
    teknisi_id       BIGINT NOT NULL DEFAULT 0,
    desc_keterangan  VARCHAR(255) NOT NULL DEFAULT '',
    grand_total_ppn  DOUBLE NOT NULL DEFAULT 0,
    disc_item_total  DOUBLE NOT NULL DEFAULT 0,
    disc             DOUBLE NOT NULL DEFAULT 0,
    disc_value       DOUBLE NOT NULL DEFAULT 0,
    disc_nominal     DOUBLE NOT NULL DEFAULT 0,
    voucher_id       BIGINT NOT NULL DEFAULT 0,
    voucher_kode     VARCHAR(255) NOT NULL DEFAULT '',
    voucher_nominal  DOUBLE NOT NULL DEFAULT 0,
    is_internal_toko BIGINT NOT NULL DEFAULT 0,
    created_by       BIGINT NOT NULL DEFAULT 0,
    created_at       DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
    updated_at       DATETIME(6) NULL,
    deleted_at       DATETIME(6) NULL,
    is_lunas         BIGINT NOT NULL DEFAULT 0,
    ppn_nominal      DOUBLE NOT NULL DEFAULT 0,
    ppn_value        DOUBLE NOT NULL DEFAULT 0,
    service_charge   DOUBLE NOT NULL DEFAULT 0,
    grand_total      DOUBLE NOT NULL DEFAULT 0,
    payment_type     BIGINT NOT NULL DEFAULT 0,
    payment_nama     VARCHAR(255) NOT NULL DEFAULT '',
    comp_nama        VARCHAR(255) NOT NULL DEFAULT '',
    teknisi_nama     VARCHAR(255) NOT NULL DEFAULT '',
    outlet_nama      VARCHAR(255) NOT NULL DEFAULT '',
    sc_nominal       DOUBLE NOT NULL DEFAULT 0,
    sc_value         DOUBLE NOT NULL DEFAULT 0,
    terbayar         DOUBLE NOT NULL DEFAULT 0,
    tgl_bayar        DATETIME(6) NULL,
    tgl_lunas        DATETIME(6) NULL,
    UNIQUE KEY uq_trx_jual_trx_code (trx_code),
    KEY idx_trx_jual_comp_id (comp_id, id),
    KEY idx_trx_jual_created_at (comp_id, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE trx_jual_detail (
    trx_jual_detail_id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    trx_jual_code      VARCHAR(255) NOT NULL DEFAULT '',
    is_package         BOOLEAN NOT NULL DEFAULT FALSE,
    produk_id          BIGINT NOT NULL DEFAULT 0,
    produk_name        VARCHAR(255) NOT NULL DEFAULT '',
    harga_jual_total   DOUBLE NOT NULL DEFAULT 0,
    harga_beli_total   DOUBLE NOT NULL DEFAULT 0,
    qty                BIGINT NOT NULL DEFAULT 0,
    sub_total          DOUBLE NOT NULL DEFAULT 0,
    laba               DOUBLE NOT NULL DEFAULT 0,
    ppn                DOUBLE NOT NULL DEFAULT 0,
    disc_item          DOUBLE NOT NULL DEFAULT 0,
    created_at         DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
    updated_at         DATETIME(6) NULL,
    deleted_at         DATETIME(6) NULL,
    comp_id            BIGINT NOT NULL DEFAULT 0,
    outlet_id          BIGINT NULL,
    KEY idx_trx_jual_detail_code (trx_jual_code, produk_id),
    KEY idx_trx_jual_detail_comp_id (comp_id, produk_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- trx_beli: purchases; trx_beli_detail: their lines (no key of their own: a
-- line is named by its purchase code and product). `desc` is a reserved word:
-- statements qualify it as trx_beli.desc or quote it.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_beli (
    id             BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    trx_code       VARCHAR(255) NOT NULL,
    no_invoice     VARCHAR(255) NOT NULL DEFAULT '',
    comp_id        BIGINT NOT NULL DEFAULT 0,
    outlet_id      BIGINT NULL,
    customer_id    BIGINT NOT NULL DEFAULT 0,
    customer_nama  VARCHAR(255) NOT NULL DEFAULT '',
    `desc`         VARCHAR(255) NOT NULL DEFAULT '',
    hutang_piutang BIGINT NOT NULL DEFAULT 0,
    ppn            DOUBLE NOT NULL DEFAULT 0,
    created_by     BIGINT NOT NULL DEFAULT 0,
    created_at     DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    updated_at     DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    deleted_at     DATETIME(6) NULL,
    use_kas        BOOLEAN NOT NULL DEFAULT FALSE,
    grand_total    DOUBLE NOT NULL DEFAULT 0,
    terbayar       DOUBLE NOT NULL DEFAULT 0,
    ppn_nominal    DOUBLE NOT NULL DEFAULT 0,
    ppn_value      DOUBLE NOT NULL DEFAULT 0,
    is_lunas       BIGINT NOT NULL DEFAULT 0,
    charge         DOUBLE NOT NULL DEFAULT 0,
    UNIQUE KEY uq_trx_beli_trx_code (trx_code),
    KEY idx_trx_beli_comp_id (comp_id, id),
    KEY idx_trx_beli_created_at (comp_id, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE trx_beli_detail (
    trx_beli_code VARCHAR(255) NOT NULL DEFAULT '',
    produk_id     BIGINT NOT NULL DEFAULT 0,
    produk_name   VARCHAR(255) NOT NULL DEFAULT '',
    harga_beli    DOUBLE NOT NULL DEFAULT 0,
    qty           BIGINT NOT NULL DEFAULT 0,
    stok_dipakai  BIGINT NOT NULL DEFAULT 0,
    is_habis      BIGINT NOT NULL DEFAULT 0,
    sub_total     DOUBLE NOT NULL DEFAULT 0,
    comp_id       BIGINT NOT NULL DEFAULT 0,
    outlet_id     BIGINT NULL,
    created_at    DATETIME(6) NULL,
    updated_at    DATETIME(6) NULL,
    deleted_at    DATETIME(6) NULL,
    KEY idx_trx_beli_detail_code (trx_beli_code, produk_id),
    KEY idx_trx_beli_detail_comp_id (comp_id, produk_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- trx_hutang (payables) and trx_piutang (receivables), which `kiravbooks
-- migrate` creates from these statements; codes are unique. A debt opened by
-- a purchase or a sale carries that document's code.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_piutang (
    id            BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    trx_code      VARCHAR(255),
    due_date      DATETIME(6),
    kreditur_id   BIGINT,
    nama_kreditur VARCHAR(255),
    role_kreditur BIGINT,
    nominal       DOUBLE,
    jmlh_terbayar DOUBLE,
    sisa          DOUBLE,
    created_at    DATETIME(6),
    updated_at    DATETIME(6),
    deleted_at    DATETIME(6),
    created_by    BIGINT,
    comp_id       BIGINT,
    outlet_id     BIGINT,
    UNIQUE KEY uq_trx_piutang_trx_code (trx_code),
    KEY idx_trx_piutang_comp_id (comp_id, id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE trx_hutang (
    id            BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    trx_code      VARCHAR(255),
    date          DATETIME(6),
    due_date      DATETIME(6),
    debitur_id    BIGINT,
    nama_debitur  VARCHAR(255),
    role_debitur  BIGINT,
    nominal       DOUBLE,
    jmlh_terbayar DOUBLE,
    sisa          DOUBLE,
    created_by    BIGINT,
    created_at    DATETIME(6),
    updated_at    DATETIME(6),
    deleted_at    DATETIME(6),
    comp_id       BIGINT,
    outlet_id     BIGINT,
    UNIQUE KEY uq_trx_hutang_trx_code (trx_code),
    KEY idx_trx_hutang_comp_id (comp_id, id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- payment_hutang / payment_piutang: payments of a payable / receivable. Only
-- their creation changes the debt. Hard deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE payment_hutang (
    id               BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id          BIGINT NOT NULL DEFAULT 0,
    comp_nama        VARCHAR(255) NOT NULL DEFAULT '',
    outlet_id        BIGINT NOT NULL DEFAULT 0,
    outlet_nama      VARCHAR(255) NOT NULL DEFAULT '',
    hutang_id        BIGINT NOT NULL DEFAULT 0,
    tgl              DATETIME(6) NULL,
    nominal_bayar    DOUBLE NOT NULL DEFAULT 0,
    notes            VARCHAR(255) NOT NULL DEFAULT '',
    tipe_bayar       BIGINT NOT NULL DEFAULT 0,
    tipe_bayar_notes VARCHAR(255) NOT NULL DEFAULT '',
    created_at       DATETIME(6) NULL,
    updated_at       DATETIME(6) NULL,
    deleted_at       DATETIME(6) NULL,
    created_by       BIGINT NOT NULL DEFAULT 0,
    KEY idx_payment_hutang_comp_id (comp_id, id),
    KEY idx_payment_hutang_hutang_id (hutang_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE payment_piutang (
    id               BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id          INT NOT NULL DEFAULT 0,
    comp_nama        VARCHAR(255) NOT NULL DEFAULT '',
    outlet_id        BIGINT NULL,
    outlet_nama      VARCHAR(255) NOT NULL DEFAULT '',
    piutang_id       BIGINT NOT NULL DEFAULT 0,
    tgl              DATETIME(6) NULL,
    nominal_bayar    DOUBLE NOT NULL DEFAULT 0,
    notes            VARCHAR(255) NOT NULL DEFAULT '',
    tipe_bayar       BIGINT NOT NULL DEFAULT 0,
    tipe_bayar_notes VARCHAR(255) NOT NULL DEFAULT '',
    created_at       DATETIME(6) NULL,
    updated_at       DATETIME(6) NULL,
    deleted_at       DATETIME(6) NULL,
    created_by       BIGINT NOT NULL DEFAULT 0,
    KEY idx_payment_piutang_comp_id (comp_id, id),
    KEY idx_payment_piutang_piutang_id (piutang_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- trx_pengeluaran: expenses of a company (amount, description, the outlet and
-- the user it is booked for, as the client names them). tgl is the time of
-- recording, set on insert and never changed. Hard deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_pengeluaran (
    id          BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id     BIGINT NOT NULL DEFAULT 0,
    comp_name   VARCHAR(255) NOT NULL DEFAULT '',
    outlet_id   BIGINT NULL,
    outlet_name VARCHAR(255) NOT NULL DEFAULT '',
    user_id     BIGINT NOT NULL DEFAULT 0,
    user_name   VARCHAR(255) NOT NULL DEFAULT '',
    total_harga DOUBLE NOT NULL DEFAULT 0,
    description VARCHAR(255) NOT NULL DEFAULT '',
    tgl         DATETIME(6) NULL,
    KEY idx_trx_pengeluaran_comp_id (comp_id, id),
    KEY idx_trx_pengeluaran_tgl (comp_id, tgl)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ---------------------------------------------------------------------------
-- trx_jasa: service orders (one device taken in for repair); trx_jasa_detail:
-- their lines (one service or part each), tied by the order's code. The
-- order's grand_total is the sum of jasa_nominal + harga_jual_total over its
-- lines, recomputed under the order row's lock by every write. kerusakan holds
-- the damage list as compact JSON, written once at creation. Hard deletes.
-- ---------------------------------------------------------------------------
CREATE TABLE trx_jasa (
    id             BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    jasa_trx_code  VARCHAR(255) NOT NULL,
    comp_id        BIGINT NOT NULL DEFAULT 0,
    outlet_id      BIGINT NULL,
    customer_id    BIGINT NOT NULL DEFAULT 0,
    customer_nama  VARCHAR(255) NOT NULL DEFAULT '',
    voucher        DOUBLE NOT NULL DEFAULT 0,
    ppn_percent    DOUBLE NOT NULL DEFAULT 0,
    ppn            DOUBLE NOT NULL DEFAULT 0,
    charge         DOUBLE NOT NULL DEFAULT 0,
    grand_total    DOUBLE NOT NULL DEFAULT 0,
    tunai          DOUBLE NOT NULL DEFAULT 0,
    kembalian      DOUBLE NOT NULL DEFAULT 0,
    payment_type   BIGINT NOT NULL DEFAULT 0,
    created_by     BIGINT NOT NULL DEFAULT 0,
    keterangan     TEXT NOT NULL,
    shift_id       BIGINT NOT NULL DEFAULT 0,
    created_at     DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    updated_at     DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    deleted_at     DATETIME(6) NULL,
    tgl            DATETIME(6) NULL,
    sub_total      DOUBLE NOT NULL DEFAULT 0,
    terbayar       DOUBLE NOT NULL DEFAULT 0,
    service_charge DOUBLE NOT NULL DEFAULT 0,
    sc_nominal     DOUBLE NOT NULL DEFAULT 0,
    sc_value       DOUBLE NOT NULL DEFAULT 0,
    comp_nama      TEXT NOT NULL,
    outlet_nama    TEXT NOT NULL,
    shift_nama     TEXT NOT NULL,
    status_jasa    BIGINT NOT NULL DEFAULT 0,
    tgl_bayar      DATETIME(6) NULL,
    tgl_lunas      DATETIME(6) NULL,
    status         BIGINT NOT NULL DEFAULT 0,
    sn             TEXT NOT NULL,
    kerusakan      TEXT NOT NULL,
    kelengkapan    TEXT NOT NULL,
    tgl_masuk      DATETIME(6) NULL,
    tgl_keluar     DATETIME(6) NULL,
    tgl_transaksi  DATETIME(6) NULL,
    UNIQUE KEY uq_trx_jasa_code (jasa_trx_code),
    KEY idx_trx_jasa_comp_id (comp_id, id),
    KEY idx_trx_jasa_tgl (comp_id, tgl)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE trx_jasa_detail (
    id                BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    comp_id           BIGINT NOT NULL DEFAULT 0,
    jasa_trx_code     VARCHAR(255) NOT NULL DEFAULT '',
    teknisi_id        BIGINT NOT NULL DEFAULT 0,
    teknisi_nama      VARCHAR(255) NOT NULL DEFAULT '',
    jasa_id           BIGINT NOT NULL DEFAULT 0,
    is_produk         BIGINT NOT NULL DEFAULT 0,
    trx_jual_trx_code VARCHAR(255) NOT NULL DEFAULT '',
    harga_jual_total  DOUBLE NOT NULL DEFAULT 0,
    harga_beli_total  DOUBLE NOT NULL DEFAULT 0,
    jasa_nominal      DOUBLE NOT NULL DEFAULT 0,
    teknisi_nom       DOUBLE NOT NULL DEFAULT 0,
    teknisi_percent   DOUBLE NOT NULL DEFAULT 0,
    created_at        DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    updated_at        DATETIME(6) NULL DEFAULT CURRENT_TIMESTAMP(6),
    deleted_at        DATETIME(6) NULL,
    outlet_id         BIGINT NULL,
    status_work       BIGINT NOT NULL DEFAULT 0,
    disc_jasa_percent DOUBLE NOT NULL DEFAULT 0,
    disc_jasa         DOUBLE NOT NULL DEFAULT 0,
    jasa_nama         VARCHAR(255) NOT NULL DEFAULT '',
    comp_nama         VARCHAR(255) NOT NULL DEFAULT '',
    outlet_nama       VARCHAR(255) NOT NULL DEFAULT '',
    prd_id            BIGINT NOT NULL DEFAULT 0,
    prd_nama          VARCHAR(255) NOT NULL DEFAULT '',
    KEY idx_trx_jasa_detail_code (jasa_trx_code, id),
    KEY idx_trx_jasa_detail_comp_id (comp_id, id),
    KEY idx_trx_jasa_detail_created_at (comp_id, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

-- ===========================================================================
-- Dashboard indexes
-- ===========================================================================

-- The dashboard's figures read one company's rows of a date range: these
-- indexes hold the range's key and the figure, so each sum or count reads only
-- the range's index entries (the line totals of sales and service orders
-- through their codes: the range's documents with their codes, then each
-- one's lines). `kiravbooks migrate` adds any of them a database lacks.
CREATE INDEX idx_trx_jual_day ON trx_jual (comp_id, created_at, trx_code);
CREATE INDEX idx_trx_jual_detail_day ON trx_jual_detail (comp_id, created_at, produk_id);
CREATE INDEX idx_trx_jual_detail_sub_total ON trx_jual_detail (trx_jual_code, sub_total);
CREATE INDEX idx_trx_hutang_day ON trx_hutang (comp_id, created_at, sisa);
CREATE INDEX idx_trx_piutang_day ON trx_piutang (comp_id, created_at, sisa);
CREATE INDEX idx_trx_pengeluaran_day ON trx_pengeluaran (comp_id, tgl, total_harga);
CREATE INDEX idx_trx_jasa_day ON trx_jasa (comp_id, created_at, jasa_trx_code);

-- ===========================================================================
-- Row counts of the paged lists
-- ===========================================================================

-- row_counts: how many rows each company has in each table below, kept by the
-- tables' triggers inside every writing transaction (one statement each, so no
-- DELIMITER is needed). A list that no criteria narrow (but its company) takes
-- its exact total from here instead of counting the company's rows.
CREATE TABLE row_counts (
    tbl     VARCHAR(64) NOT NULL,
    comp_id BIGINT NOT NULL,
    n       BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (tbl, comp_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TRIGGER brand_rows_added AFTER INSERT ON brand FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'brand', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER brand_rows_removed AFTER DELETE ON brand FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'brand', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER brand_rows_moved AFTER UPDATE ON brand FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'brand', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER model_rows_added AFTER INSERT ON model FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'model', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER model_rows_removed AFTER DELETE ON model FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'model', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER model_rows_moved AFTER UPDATE ON model FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'model', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER kategori_rows_added AFTER INSERT ON kategori FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'kategori', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER kategori_rows_removed AFTER DELETE ON kategori FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'kategori', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER kategori_rows_moved AFTER UPDATE ON kategori FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'kategori', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER m_kerusakan_rows_added AFTER INSERT ON m_kerusakan FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'm_kerusakan', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER m_kerusakan_rows_removed AFTER DELETE ON m_kerusakan FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'm_kerusakan', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER m_kerusakan_rows_moved AFTER UPDATE ON m_kerusakan FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'm_kerusakan', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER m_alat_rows_added AFTER INSERT ON m_alat FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'm_alat', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER m_alat_rows_removed AFTER DELETE ON m_alat FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'm_alat', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER m_alat_rows_moved AFTER UPDATE ON m_alat FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'm_alat', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER trx_jual_rows_added AFTER INSERT ON trx_jual FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_jual', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_jual_rows_removed AFTER DELETE ON trx_jual FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_jual', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_jual_rows_moved AFTER UPDATE ON trx_jual FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'trx_jual', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER trx_beli_rows_added AFTER INSERT ON trx_beli FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_beli', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_beli_rows_removed AFTER DELETE ON trx_beli FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_beli', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_beli_rows_moved AFTER UPDATE ON trx_beli FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'trx_beli', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER trx_jasa_rows_added AFTER INSERT ON trx_jasa FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_jasa', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_jasa_rows_removed AFTER DELETE ON trx_jasa FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_jasa', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_jasa_rows_moved AFTER UPDATE ON trx_jasa FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'trx_jasa', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER trx_hutang_rows_added AFTER INSERT ON trx_hutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_hutang', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_hutang_rows_removed AFTER DELETE ON trx_hutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_hutang', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_hutang_rows_moved AFTER UPDATE ON trx_hutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'trx_hutang', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER trx_piutang_rows_added AFTER INSERT ON trx_piutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_piutang', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_piutang_rows_removed AFTER DELETE ON trx_piutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_piutang', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_piutang_rows_moved AFTER UPDATE ON trx_piutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'trx_piutang', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER payment_hutang_rows_added AFTER INSERT ON payment_hutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'payment_hutang', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER payment_hutang_rows_removed AFTER DELETE ON payment_hutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'payment_hutang', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER payment_hutang_rows_moved AFTER UPDATE ON payment_hutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'payment_hutang', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER payment_piutang_rows_added AFTER INSERT ON payment_piutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'payment_piutang', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER payment_piutang_rows_removed AFTER DELETE ON payment_piutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'payment_piutang', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER payment_piutang_rows_moved AFTER UPDATE ON payment_piutang FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'payment_piutang', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);

CREATE TRIGGER trx_pengeluaran_rows_added AFTER INSERT ON trx_pengeluaran FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_pengeluaran', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_pengeluaran_rows_removed AFTER DELETE ON trx_pengeluaran FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n) SELECT 'trx_pengeluaran', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
CREATE TRIGGER trx_pengeluaran_rows_moved AFTER UPDATE ON trx_pengeluaran FOR EACH ROW
    INSERT INTO row_counts (tbl, comp_id, n)
    SELECT 'trx_pengeluaran', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m
    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c
    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n);
