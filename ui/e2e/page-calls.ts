// A script for openApp's initScript that watches every command the page
// sends through the test bridge, before it reaches the core:
//   window.__e2eCalls     the names, in order ("store.get projects" for a
//                         store call with a key, else the command's name)
//   window.__e2eLog       the core's commands (not the shell's "x.y" ones)
//                         with their arguments and answers (ok or err)
//   window.__e2eFail      name -> error sentence: the call is answered with
//                         that error instead (tests may change it at any time)
//   window.__e2eMaxRunning  name -> the most calls of that name outstanding at once
//   window.__e2eHold      "cmd" or "cmd#opId" -> a call with that key waits
//                         until window.__e2eRelease(key)
// `delayStoreMs` holds every store call back that long; `holdAnswer` holds
// the page's answer to the nth call of a command (the core has run it)
// until window.__e2eReleaseAnswer().
export interface CallScriptOptions {
  fail?: Record<string, string>
  delayStoreMs?: number
  hold?: string[]
  holdAnswer?: { cmd: string; nth: number }
}

export interface LoggedCall {
  cmd: string
  args: Record<string, unknown>
  ok?: unknown
  err?: string
}

export function callScript(options: CallScriptOptions = {}): string {
  const hold = Object.fromEntries((options.hold ?? []).map((key) => [key, true]))
  return `(() => {
    window.__e2eFail = ${JSON.stringify(options.fail ?? {})};
    const delayStoreMs = ${options.delayStoreMs ?? 0};
    const holdAnswer = ${JSON.stringify(options.holdAnswer ?? null)};
    const calls = (window.__e2eCalls = []);
    const log = (window.__e2eLog = []);
    const hold = (window.__e2eHold = ${JSON.stringify(hold)});
    const waiting = {};
    window.__e2eRelease = (key) => {
      delete hold[key];
      for (const go of waiting[key] ?? []) go();
      delete waiting[key];
    };
    let answered = 0;
    let releaseAnswer;
    const answerGate = new Promise((resolve) => { releaseAnswer = resolve; });
    window.__e2eReleaseAnswer = () => releaseAnswer();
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
      const entry = cmd.includes('.') ? null : { cmd, args };
      if (entry) log.push(entry);
      const keys = [cmd, args && args.opId !== undefined ? cmd + '#' + args.opId : null].filter(Boolean);
      const key = keys.find((k) => hold[k]);
      if (key) await new Promise((go) => (waiting[key] ??= []).push(go));
      running[name] = (running[name] ?? 0) + 1;
      maxRunning[name] = Math.max(maxRunning[name] ?? 0, running[name]);
      try {
        const response = await realFetch(input, init);
        if (entry) {
          const answer = await response.clone().json().catch(() => ({}));
          if ('ok' in answer) entry.ok = answer.ok;
          if ('err' in answer) entry.err = answer.err;
        }
        if (holdAnswer && cmd === holdAnswer.cmd && ++answered === holdAnswer.nth) await answerGate;
        return response;
      } finally {
        running[name] -= 1;
      }
    };
  })()`
}

declare global {
  interface Window {
    __e2eCalls?: string[]
    __e2eLog?: LoggedCall[]
    __e2eFail?: Record<string, string>
    __e2eMaxRunning?: Record<string, number>
    __e2eHold?: Record<string, boolean>
    __e2eRelease?: (key: string) => void
    __e2eReleaseAnswer?: () => void
  }
}
