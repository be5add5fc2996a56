// Reads [[text, key, ourCipherText], ...] as JSON on stdin and prints, for
// each, the reference library's cipher text and its decryption of ours.
const xxtea = require(process.argv[2]);
let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const out = JSON.parse(input).map(([text, key, ours]) => {
    let decrypted = null;
    try { decrypted = xxtea.decryptToString(ours, key); } catch (e) { decrypted = null; }
    return [xxtea.encryptToString(text, key), decrypted];
  });
  process.stdout.write(JSON.stringify(out));
});
