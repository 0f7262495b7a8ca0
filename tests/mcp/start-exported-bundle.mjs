// Starts the MCP server that an exported bundle names, with the official MCP
// client, as an assistant's desktop client does: unpacks manifest.json,
// starts its command with its arguments, lists the tools and calls one.
// Used by the acceptance suite on the bundle the running app exported.
// Usage: node start-exported-bundle.mjs <bundle.mcpb>
// Prints "<n> tools" and exits 0 when the server answered; 1 otherwise.
import { spawnSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { loadSdk, privateHome } from './harness.mjs';

const bundle = process.argv[2];
if (!bundle) {
  console.error('usage: node start-exported-bundle.mjs <bundle.mcpb>');
  process.exit(2);
}
const { Client, StdioClientTransport } = await loadSdk();
const unzip = spawnSync('unzip', ['-p', bundle, 'manifest.json'], { encoding: 'utf8' });
if (unzip.status !== 0) {
  console.error(`unzip could not read the bundle: ${unzip.stderr}`);
  process.exit(1);
}
const manifest = JSON.parse(unzip.stdout);
const { home, env } = privateHome('orvane-exported-bundle-');
const client = new Client({ name: 'orvane-exported-bundle', version: '1.0.0' });
let status = 1;
try {
  await client.connect(new StdioClientTransport({
    command: manifest.server.mcp_config.command,
    args: manifest.server.mcp_config.args,
    env,
    stderr: 'inherit',
  }));
  const { tools } = await client.listTools();
  const docs = await client.callTool({ name: 'get_docs', arguments: {} });
  if (docs.isError === false) status = 0;
  console.log(`${tools.length} tools`);
} catch (error) {
  console.error(`the server named in the bundle did not start: ${manifest.server?.mcp_config?.command}`, error);
} finally {
  await client.close().catch(() => {});
  rmSync(home, { recursive: true, force: true });
}
process.exit(status);
