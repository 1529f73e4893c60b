// The shell's internal page script: the only bridge between the page and native code. Injected at document
// start into the main frame of window "main"; the token is filled in by native code for each web view.
(function () {
  "use strict";
  if (window.__QH_INTERNALS__) return;
  const token = "__QH_PAGE_TOKEN__";
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qh;
  const pending = new Map();
  const callbacks = new Map();
  let nextCallId = 1;
  let nextCallbackId = 1;

  function toBase64(bytes) {
    let binary = "";
    const step = 0x8000;
    for (let i = 0; i < bytes.length; i += step) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + step));
    }
    return btoa(binary);
  }

  function transformCallback(fn, once = false) {
    const id = nextCallbackId++;
    callbacks.set(id, { fn, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function invoke(cmd, payload = {}) {
    return new Promise((resolve, reject) => {
      if (!channel) {
        reject("IPC channel unavailable");
        return;
      }
      const id = nextCallId++;
      const message = { id, cmd: String(cmd), token };
      if (payload instanceof Uint8Array) {
        message.bytes = toBase64(payload);
      } else {
        message.payload = payload === undefined ? {} : payload;
      }
      let text;
      try {
        text = JSON.stringify(message);
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      channel.postMessage(text);
    });
  }

  function deliver(items) {
    for (const item of items) {
      if (item[0] === "answer") {
        const call = pending.get(item[1]);
        if (!call) continue;
        pending.delete(item[1]);
        (item[2] ? call.resolve : call.reject)(item[3]);
      } else if (item[0] === "callback") {
        const entry = callbacks.get(item[1]);
        if (!entry) continue;
        if (entry.once) callbacks.delete(item[1]);
        try {
          entry.fn(item[2]);
        } catch (error) {
          console.error("callback failed:", error);
        }
      }
    }
  }

  Object.defineProperty(window, "__QH_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, __deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
