// The bills of materials' licences read by the SPDX project's own expression parser
// (spdx-expression-parse, Debian's node-spdx-expression-parse, with the SPDX licence and
// exception lists): every licence field of every package, and the document's data licence, must
// be a valid SPDX licence expression. Our own SbomCheck.py checks the rest of the document.
//
// usage: NODE_PATH=/usr/share/nodejs node SpdxLicences.js BILL.spdx.json...
"use strict";
const fs = require("fs");
const parse = require("spdx-expression-parse");

const FIELDS = ["licenseConcluded", "licenseDeclared"];
let problems = 0;
let checked = 0;
for (const path of process.argv.slice(2)) {
  const bill = JSON.parse(fs.readFileSync(path, "utf8"));
  const expressions = [["dataLicense", bill.dataLicense]];
  for (const pkg of bill.packages || []) {
    for (const field of FIELDS) expressions.push([`${pkg.name} ${field}`, pkg[field]]);
  }
  for (const [where, expression] of expressions) {
    checked += 1;
    try {
      if (typeof expression !== "string") throw new Error("missing");
      parse(expression);
    } catch (error) {
      problems += 1;
      console.error(`${path}: ${where}: ${JSON.stringify(expression)}: ${error.message}`);
    }
  }
}
if (checked === 0) {
  console.error("SpdxLicences.js: no licence to check");
  process.exit(1);
}
console.log(`${checked} licence expressions, ${problems} not valid SPDX`);
process.exit(problems ? 1 : 0);
