'use strict';
// A local S3 server for the tests: s3rver (which stores buckets and objects in a folder) behind a
// front that does what s3rver 3 leaves out, so that a client that signs or sends wrongly is refused
// as by a real S3 service:
//  - every request that carries an Authorization header must hold a valid AWS Signature Version 4
//    for the given key pair, with the host and every x-amz-* header signed, and an
//    x-amz-content-sha256 header that matches the body; else 403 SignatureDoesNotMatch, 403
//    InvalidAccessKeyId or 400 XAmzContentSHA256Mismatch with S3's XML error answer;
//  - the canned ACL sent with a PUT is kept, and GET <key>?acl answers it as S3's
//    AccessControlPolicy (s3rver itself answers a fixed one).
// Everything else goes to s3rver unchanged. Virtual-hosted requests name the bucket in the host:
// <bucket>.s3.localhost:<port>.
//
// Usage: node s3rver_front.js <s3rver package folder> <data folder> <port> <bucket> <key id> <secret>
// Prints "ready" once it listens on 127.0.0.1:<port>.
const crypto = require('crypto');
const http = require('http');

const [moduleDir, dataDir, port, bucket, accessKeyId, secretKey] = process.argv.slice(2);
const S3rver = require(moduleDir);
require(`${moduleDir}/lib/models/account`).DUMMY_ACCOUNT.createKeyPair(accessKeyId, secretKey);

const sha256 = (data) => crypto.createHash('sha256').update(data).digest('hex');
const hmac = (key, data) => crypto.createHmac('sha256', key).update(data).digest();
const encode = (text) =>
  encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);

function xmlError(res, status, code, message) {
  res.writeHead(status, { 'content-type': 'application/xml' });
  res.end(`<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${message}</Message></Error>`);
}

// S3's canonical request: each path segment and query part decoded and encoded again.
function canonicalRequest(req, signedHeaders, payloadHash) {
  const [rawPath, rawQuery = ''] = req.url.split('?', 2);
  const path = rawPath.split('/').map((s) => encode(decodeURIComponent(s))).join('/');
  const query = rawQuery
    .split('&')
    .filter((p) => p !== '')
    .map((p) => {
      const [k, v = ''] = p.split('=', 2);
      return [encode(decodeURIComponent(k)), encode(decodeURIComponent(v))];
    })
    .sort((a, b) => (a[0] === b[0] ? (a[1] < b[1] ? -1 : 1) : a[0] < b[0] ? -1 : 1))
    .map(([k, v]) => `${k}=${v}`)
    .join('&');
  const headers = signedHeaders
    .map((h) => `${h}:${String(req.headers[h] ?? '').trim().replace(/\s+/g, ' ')}\n`)
    .join('');
  return [req.method, path, query, headers, signedHeaders.join(';'), payloadHash].join('\n');
}

// Gives the refusal of a signed request as [status, code, message], or null when it is valid.
function checkSignature(req, body) {
  const m = /^AWS4-HMAC-SHA256 Credential=([^/]*)\/(\d{8})\/([^/]+)\/s3\/aws4_request, ?SignedHeaders=([^,]+), ?Signature=([0-9a-f]{64})$/.exec(
    req.headers.authorization,
  );
  if (!m) return [400, 'AuthorizationHeaderMalformed', 'The authorization header is malformed.'];
  const [, keyId, day, region, signedList, signature] = m;
  if (keyId !== accessKeyId) {
    return [403, 'InvalidAccessKeyId', 'The AWS Access Key Id you provided does not exist in our records.'];
  }
  const signedHeaders = signedList.split(';');
  const unsigned = Object.keys(req.headers).filter(
    (h) => (h === 'host' || h.startsWith('x-amz-')) && !signedHeaders.includes(h),
  );
  if (unsigned.length > 0) return [403, 'AccessDenied', `There were headers present that were not signed: ${unsigned}`];
  const payloadHash = req.headers['x-amz-content-sha256'];
  if (!payloadHash) return [400, 'InvalidRequest', 'Missing required header for this request: x-amz-content-sha256'];
  if (payloadHash !== 'UNSIGNED-PAYLOAD' && payloadHash !== sha256(body)) {
    return [400, 'XAmzContentSHA256Mismatch', "The provided 'x-amz-content-sha256' header does not match what was computed."];
  }
  const amzDate = req.headers['x-amz-date'] || '';
  if (amzDate.slice(0, 8) !== day) return [403, 'SignatureDoesNotMatch', 'The request date does not match the credential scope.'];
  const scope = `${day}/${region}/s3/aws4_request`;
  const toSign = ['AWS4-HMAC-SHA256', amzDate, scope, sha256(canonicalRequest(req, signedHeaders, payloadHash))].join('\n');
  const key = hmac(hmac(hmac(hmac(`AWS4${secretKey}`, day), region), 's3'), 'aws4_request');
  const expected = hmac(key, toSign).toString('hex');
  if (expected !== signature) {
    return [403, 'SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided.'];
  }
  return null;
}

const acls = new Map(); // "<host><path>" -> canned ACL of its last PUT

function aclPolicy(acl) {
  const grant = (grantee, permission) => `<Grant>${grantee}<Permission>${permission}</Permission></Grant>`;
  let grants = grant(`<Grantee xsi:type="CanonicalUser"><ID>${accessKeyId}</ID></Grantee>`, 'FULL_CONTROL');
  if (acl === 'public-read' || acl === 'public-read-write') {
    grants += grant('<Grantee xsi:type="Group"><URI>http://acs.amazonaws.com/groups/global/AllUsers</URI></Grantee>', 'READ');
  }
  return (
    '<?xml version="1.0" encoding="UTF-8"?>\n<AccessControlPolicy ' +
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><Owner><ID>' +
    `${accessKeyId}</ID></Owner><AccessControlList>${grants}</AccessControlList></AccessControlPolicy>`
  );
}

async function main() {
  const inner = new S3rver({
    address: '127.0.0.1',
    port: 0,
    directory: dataDir,
    serviceEndpoint: 'localhost',
    silent: true,
    configureBuckets: [{ name: bucket, configs: [] }],
  });
  const innerAddress = await inner.run();

  const front = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      if (req.headers.authorization !== undefined) {
        const refusal = checkSignature(req, body);
        if (refusal) return xmlError(res, ...refusal);
      }
      const [path, query = ''] = req.url.split('?', 2);
      const object = `${req.headers.host}${path}`;
      if (req.method === 'GET' && query.split('&').includes('acl')) {
        res.writeHead(200, { 'content-type': 'application/xml' });
        return res.end(aclPolicy(acls.get(object) || 'private'));
      }
      const forward = http.request(
        { host: '127.0.0.1', port: innerAddress.port, method: req.method, path: req.url, headers: req.headers },
        (answer) => {
          if (req.method === 'PUT' && answer.statusCode === 200) acls.set(object, req.headers['x-amz-acl'] || 'private');
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
        },
      );
      forward.on('error', (e) => xmlError(res, 502, 'BadGateway', e.message));
      forward.end(body);
    });
  });
  front.listen(Number(port), '127.0.0.1', () => console.log('ready'));
  const stop = () => front.close(() => inner.close(() => process.exit(0)));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
