// A script for openApp's initScript that watches every command the page
// sends through the test bridge, before it reaches the core:
//   window.__e2eCalls     the names, in order ("store.get projects" for a
//                         store call with a key, else the command's name)
//   window.__e2eFail      name -> error sentence: the call is answered with
//                         that error instead (tests may change it at any time)
//   window.__e2eMaxRunning  name -> the most calls of that name outstanding at once
// `delayStoreMs` holds every store call back that long.
export interface CallScriptOptions {
  fail?: Record<string, string>
  delayStoreMs?: number
}

export function callScript(options: CallScriptOptions = {}): string {
  return `(() => {
    window.__e2eFail = ${JSON.stringify(options.fail ?? {})};
    const delayStoreMs = ${options.delayStoreMs ?? 0};
    const calls = (window.__e2eCalls = []);
    const running = {};
    const maxRunning = (window.__e2eMaxRunning = {});
    const realFetch = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const url = typeof input === 'string' ? input : input.url;
      if (!url.includes('/api/call') || !init || typeof init.body !== 'string') return realFetch(input, init);
      const { cmd, args } = JSON.parse(init.body);
      const name = args && typeof args.key === 'string' ? cmd + ' ' + args.key : cmd;
      calls.push(name);
      if (name in window.__e2eFail) return new Response(JSON.stringify({ err: window.__e2eFail[name] }), { status: 200 });
      if (delayStoreMs && cmd.startsWith('store.')) await new Promise((r) => setTimeout(r, delayStoreMs));
      running[name] = (running[name] ?? 0) + 1;
      maxRunning[name] = Math.max(maxRunning[name] ?? 0, running[name]);
      try {
        return await realFetch(input, init);
      } finally {
        running[name] -= 1;
      }
    };
  })()`
}

declare global {
  interface Window {
    __e2eCalls?: string[]
    __e2eFail?: Record<string, string>
    __e2eMaxRunning?: Record<string, number>
  }
}
