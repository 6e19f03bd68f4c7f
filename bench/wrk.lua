-- wrk script of bench/run: one request kind per run, chosen by the arguments after "--":
--   index                          GET /api/v1/
--   get  <token> <first> <last>    GET /api/v1/brand/:id, id spread over first..last
--   list <token>                   GET /api/v1/brand/?limit=10&page=3
--   put  <token> <first> <last>    PUT /api/v1/brand/:id with {"nama": ...}
--   sale <token> <first> <last> [<lines> <company> [paid]]
--                                  POST /api/v1/trx_jual/: an unpaid sale of the company (1 unless
--                                  given; its outlet has its id) of first..last's products, or with
--                                  "paid" one paid in full (no receivable). Two
--                                  lines (the default): two different products in a random order,
--                                  qty 1 and 2. Other counts n: first..last split into n equal
--                                  ranges, line k a random product of range k (so ascending and
--                                  different), qty k
--   dash <token>                   GET /api/v1/dashboard/info of company 1 over March 2024
--   login "" <no_hp> <password>    POST /api/v1/auth/login (a password check on the hashing pool)
--   path <token> <path>            GET <path> (the lists of bench/run --rows)
--   pay  <token> <first> <last> <company> <word> <stride> <state file>
--                                  POST /api/v1/<word>/ (py_piutang or py_hutang): a payment of
--                                  50,000 of the company's debt (receivable or payable) that pays
--                                  it off (its outlet has its id). No debt is paid twice: thread t
--                                  (1..stride, wrk's -t) pays first + t - 1 + stride * k for
--                                  k = b, b + 1, ..., where b is the number in the state file
--                                  (none: 0); done() writes there the next run's b, so that the
--                                  measured run pays no debt its warm-up paid. Past last, the
--                                  answers are not 200 and done() says the debts ran out
-- Counts answers that are not 200 (keeping the status of the last one) and prints one
-- "RESULT key=value ..." line at the end (latencies in microseconds).

local threads = {}
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("thread_number", counter)
  table.insert(threads, thread)
end

-- non200 and bad_status are globals: done() reads them from each thread.
local kind, first, last, sequence, put_headers, static_request, sale_lines, sale_comp, sale_paid
-- Globals of the payments, read by done() from each thread: pay_base (b above), pay_used (the
-- debts this thread has asked for), pay_state, pay_first, pay_last, pay_stride.
local pay_comp, pay_word, pay_key

function init(args)
  kind = args[1] or "index"
  if args[2] and args[2] ~= "" then
    wrk.headers["Authorization"] = "Bearer " .. args[2]
  end
  -- wrk.format takes the headers given instead of wrk.headers, not in addition.
  put_headers = { ["Content-Type"] = "application/json" }
  for name, value in pairs(wrk.headers) do
    put_headers[name] = value
  end
  first = tonumber(args[3] or "1") or 1
  last = tonumber(args[4] or "1") or 1
  sale_lines = tonumber(args[5] or "2") or 2
  sale_comp = tonumber(args[6] or "1") or 1
  sale_paid = args[7] == "paid"
  math.randomseed(os.time() * 1000 + thread_number)
  non200 = 0
  bad_status = 0
  sequence = 0
  if kind == "index" then
    static_request = wrk.format("GET", "/api/v1/")
  elseif kind == "list" then
    static_request = wrk.format("GET", "/api/v1/brand/?limit=10&page=3")
  elseif kind == "dash" then
    static_request = wrk.format("GET", "/api/v1/dashboard/info?comp_id=1&start_date=2024-03-01&end_date=2024-03-31")
  elseif kind == "path" then
    static_request = wrk.format("GET", args[3])
  elseif kind == "pay" then
    pay_comp = tonumber(args[5])
    pay_word = args[6]
    pay_key = (pay_word == "py_hutang") and "hutang_id" or "piutang_id"
    pay_stride = tonumber(args[7])
    pay_state = args[8]
    pay_first, pay_last = first, last
    pay_base, pay_used = 0, 0
    local f = io.open(pay_state, "r")
    if f then
      pay_base = tonumber(f:read("*l") or "0") or 0
      f:close()
    end
  elseif kind == "login" then
    local body = string.format('{"no_hp":"%s","password":"%s"}', args[3], args[4])
    static_request = wrk.format("POST", "/api/v1/auth/login", put_headers, body)
  end
end

local function sale_line(product, qty)
  return string.format(
    '{"prd_id":%d,"prd_name":"Barang","qty":%d,"harga_jual_total":25000,"harga_beli_total":20000}', product, qty)
end

-- The body of one sale; id is a random product of first..last.
local function sale_body(id)
  local lines, units = {}, 0
  if sale_lines == 2 then
    local other = first + (id - first + math.random(1, last - first)) % (last - first + 1)
    lines = { sale_line(id, 1), sale_line(other, 2) }
    units = 3
  else
    local range = math.floor((last - first + 1) / sale_lines)
    for k = 1, sale_lines do
      lines[k] = sale_line(first + (k - 1) * range + math.random(0, range - 1), k)
      units = units + k
    end
  end
  local total = 25000 * units
  return string.format(
    '{"comp_id":%d,"outlet_id":%d,"no_invoice":"W%d-%d","customer_id":5,"customer_nama":"Pelanggan",' ..
      '"is_lunas":%d,"grand_total":%d,"grand_total_ppn":%d,"terbayar":%d,"produks":[%s]}',
    sale_comp, sale_comp, thread_number, sequence, sale_paid and 1 or 0, total, total, sale_paid and total or 0,
    table.concat(lines, ","))
end

function request()
  if static_request then
    return static_request
  end
  if kind == "pay" then
    local id = first + (thread_number - 1) + pay_stride * (pay_base + pay_used)
    pay_used = pay_used + 1
    local body = string.format('{"comp_id":%d,"outlet_id":%d,"%s":%d,"nominal_bayar":50000}',
      pay_comp, pay_comp, pay_key, id)
    return wrk.format("POST", "/api/v1/" .. pay_word .. "/", put_headers, body)
  end
  local id = math.random(first, last)
  if kind == "get" then
    return wrk.format("GET", "/api/v1/brand/" .. id)
  end
  sequence = sequence + 1
  if kind == "sale" then
    return wrk.format("POST", "/api/v1/trx_jual/", put_headers, sale_body(id))
  end
  local body = string.format('{"nama":"Brand %d rev %d-%d"}', id, thread_number, sequence)
  return wrk.format("PUT", "/api/v1/brand/" .. id, put_headers, body)
end

function response(status, headers, body)
  if status ~= 200 then
    non200 = non200 + 1
    bad_status = status
  end
end

function done(summary, latency, requests)
  local bad, bad_status = 0, 0
  for _, t in ipairs(threads) do
    bad = bad + (t:get("non200") or 0)
    if (t:get("bad_status") or 0) ~= 0 then
      bad_status = t:get("bad_status")
    end
  end
  -- The payments: the next run starts after the debts any thread of this one asked for.
  local state, base, used, stride, pay_first, pay_last = nil, 0, 0, 1, 0, 0
  for _, t in ipairs(threads) do
    if t:get("pay_state") then
      state, base, stride = t:get("pay_state"), t:get("pay_base"), t:get("pay_stride")
      pay_first, pay_last = t:get("pay_first"), t:get("pay_last")
      used = math.max(used, t:get("pay_used") or 0)
    end
  end
  if state then
    local f = assert(io.open(state, "w"))
    f:write(string.format("%d\n", base + used))
    f:close()
    if pay_first + stride * (base + used) - 1 > pay_last then
      io.stderr:write(string.format("wrk.lua: the debts ran out (%d to %d, %d asked for)\n", pay_first, pay_last,
        stride * (base + used)))
    end
  end
  local e = summary.errors
  io.write(string.format(
    "RESULT requests=%d duration_us=%d rps=%.1f p50_us=%d p99_us=%d max_us=%d non200=%d " ..
      "bad_status=%d socket_errors=%d timeouts=%d\n",
    summary.requests, summary.duration, summary.requests / (summary.duration / 1e6),
    latency:percentile(50), latency:percentile(99), latency.max, bad, bad_status,
    e.connect + e.read + e.write, e.timeout))
end
