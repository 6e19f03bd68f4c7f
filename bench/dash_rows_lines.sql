-- pgbench script of `bench/run --rows` (the dashboard): the plain grouped sum of the lines that the
-- year's sales chart adds up (company 1, 1 May 2024 to 30 April 2025), per shop day of the line, with
-- no join; run with the session in the shop's zone. Variable from bench/run: comp_id.
SELECT COALESCE(SUM(tjd.sub_total), 0), DATE(tjd.created_at) AS tgl FROM trx_jual_detail tjd WHERE tjd.comp_id IN (:comp_id) AND tjd.created_at >= '2024-05-01T00:00:00+07:00' AND tjd.created_at < '2025-05-01T00:00:00+07:00' GROUP BY DATE(tjd.created_at) ORDER BY tgl;
