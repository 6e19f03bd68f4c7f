-- Brands of company 1 for `bench/run --rows`, rows from..to (variables as in sales.sql): brand g is
-- 'Brand 1-<1000 + g, 7 digits>', after the data set's 'Brand 1-1' .. 'Brand 1-1000'. The search
-- '-000104' finds the ten of g 40 to 49 at every count.
-- Run in one transaction (psql -1).

INSERT INTO brand (comp_id, outlet_id, nama, tampil_di)
SELECT 1, 0, 'Brand 1-' || lpad((1000 + g)::text, 7, '0'), g % 3
FROM generate_series(:from, :to) AS g;
