// The peer of pull_bench: the official JavaScript SDK for the table service.
//
//   node sdk_list.mjs load <connection> <table> <partition> <count>   writes <count> entities
//   node sdk_list.mjs list <connection> <table> <partition>           lists them, prints a rate
//
// "load" writes entities of 9 properties (about 400 bytes each) in batches of 100 with row keys
// in the program's own form. "list" only pages through the partition (1,000 per page) and counts;
// it prints "ENTITIES=<n> SECONDS=<s> RATE=<entities per second>".
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "scripts", "package.json"));
const { TableClient, odata } = require("@azure/data-tables");

const [mode, connection, table, partition, countText] = process.argv.slice(2);
if (!mode || !connection || !table || !partition) {
  console.error("uso: node sdk_list.mjs load|list <conexión> <tabla> <partición> [número]");
  process.exit(2);
}
const client = TableClient.fromConnectionString(connection, table, { allowInsecureConnection: true });

function rowKey(when, i) {
  const pad = (n, w) => String(n).padStart(w, "0");
  const hex = (n) => n.toString(16).toUpperCase().padStart(8, "0");
  return (
    String(9999 - when.getFullYear()) + pad(12 - (when.getMonth() + 1), 2) + pad(31 - when.getDate(), 2) +
    pad(23 - when.getHours(), 2) + pad(59 - when.getMinutes(), 2) + pad(59 - when.getSeconds(), 2) +
    pad(999 - when.getMilliseconds(), 3) + "-" + hex(i) + "-0000-4000-8000-" + hex(i * 7919) + "0000"
  );
}

function entityOf(i, when) {
  return {
    partitionKey: partition,
    rowKey: rowKey(when, i),
    Nombre: `Contacto de prueba número ${i}`,
    Direccion: `Calle de la Prueba ${i % 200}, portal ${i % 7}, piso ${i % 9}`,
    Ciudad: ["Madrid", "Sevilla", "Bilbao", "Valencia"][i % 4],
    Email: `contacto${i}@ejemplo.es`,
    Telefono: `+34 600 ${String(i).padStart(6, "0")}`,
    Observaciones:
      "Observaciones del contacto: cliente habitual, prefiere ser llamado por la tarde; " +
      "revisar la dirección de facturación antes de cada envío. ".repeat(1) + `Ref ${i}.`,
    Valor: { value: String(i + 0.25), type: "Double" },
    Activo: i % 2 === 0,
    Cumple: new Date(Date.UTC(1970 + (i % 50), i % 12, 1 + (i % 28))),
  };
}

async function load(count) {
  await client.createTable();
  const start = Date.now();
  let written = 0;
  for (let first = 0; first < count; first += 100) {
    const actions = [];
    for (let i = first; i < Math.min(count, first + 100); ++i)
      actions.push(["upsert", entityOf(i, new Date(start + i)), "Replace"]);
    await client.submitTransaction(actions);
    written += actions.length;
  }
  console.log(`ENTITIES=${written}`);
}

async function list() {
  const started = process.hrtime.bigint();
  let count = 0;
  const pages = client
    .listEntities({ queryOptions: { filter: odata`PartitionKey eq ${partition}` } })
    .byPage({ maxPageSize: 1000 });
  for await (const page of pages) count += page.length;
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`ENTITIES=${count} SECONDS=${seconds.toFixed(3)} RATE=${Math.round(count / seconds)}`);
}

try {
  if (mode === "load") await load(Number(countText || "20000"));
  else if (mode === "list") await list();
  else throw new Error(`modo desconocido: ${mode}`);
} catch (error) {
  console.error(error?.message ?? String(error));
  process.exit(1);
}
