// What the MCP tests share: the official MCP client (installed on first use),
// a private home for the tool, and the tally of checks.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// The SDK's modules; runs `npm ci` here first when they are not installed.
// npm's report goes to stderr: a caller reads this script's stdout as its answer.
export async function loadSdk() {
  if (!existsSync(join(here, 'node_modules', '@modelcontextprotocol', 'sdk'))) {
    const ci = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: here, stdio: ['ignore', 2, 2] });
    if (ci.status !== 0) {
      console.error('npm ci failed');
      process.exit(1);
    }
  }
  const { Client } = await import('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js');
  const { LATEST_PROTOCOL_VERSION } = await import('@modelcontextprotocol/sdk/types.js');
  return { Client, StdioClientTransport, LATEST_PROTOCOL_VERSION };
}

// A fresh home folder and the environment that keeps the tool inside it.
export function privateHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    PATH: process.env.PATH ?? '/usr/bin:/bin',
  };
  if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = process.env.ASAN_OPTIONS;
  return { home, env };
}

// check(condition, what, detail) counts; finish() prints the tally and exits.
export function checker() {
  let failures = 0;
  let passes = 0;
  return {
    check(condition, what, detail) {
      if (condition) {
        passes += 1;
      } else {
        failures += 1;
        console.error(`FAIL: ${what}${detail === undefined ? '' : `\n  ${JSON.stringify(detail)}`}`);
      }
    },
    fail(what, error) {
      failures += 1;
      console.error(`FAIL: ${what}`, error);
    },
    finish() {
      console.log(`${passes} passed, ${failures} failed`);
      process.exit(failures === 0 ? 0 : 1);
    },
  };
}
