// The page side of the browser window host (host_browser.cpp): the canvas,
// the page's events and the wait for the next animation frame. Linked into
// the WebAssembly build with --js-library.
//
// Test hooks, set by the page from its address (see index.html):
//   Module.holdAfterFrame = N   the program stops after presenting frame N
//                               (counting from 0) until Module.standinResume(M)
//                               is called, M the next frame to stop after (or
//                               -1 for none); Module.standinHeldFrame says
//                               which frame is on the canvas while held.
//   Module.standinClientSize    the last client size sent, [width, height].
//   Module.standinFrameTimes    with Module.measureFrames = K: the time in
//                               milliseconds from each frame's start (the
//                               return from the refresh wait) to its
//                               presentation, for K frames.
//   Module.unpacedFrames = K    the next K frames do not wait for a refresh
//                               (a benchmark of the frame alone).
//   Module.standinFramesPresented  how many frames were presented.
//   Module.standinKeyLog = []   every key sent to the program is appended
//                               as [code, down (1/0), repeat (1/0)].
//
// For the page (index.html):
//   Module.standinInspect(on)   on: the frame in progress finishes, the next
//                               one is recorded (its trace as the capture
//                               tool's --trace writes it), and the program
//                               stays in that frame's Present until
//                               Module.standinResume(-1); off: gives up an
//                               Inspect whose frame has not come yet.
//   Module.onStandinInspect(frame, trace)  called with the recorded frame's
//                               number (as Module.standinHeldFrame, counting
//                               from 0 as the capture tool's --frame) and its
//                               trace, the program suspended; the page may
//                               draw on the canvas meanwhile (the next frame
//                               is put on it whole).
//   Module.standinPanel(open)   while the page's panel is open the program
//                               hears nothing of the page: no key (the panel
//                               has them), no new canvas size (the panel
//                               takes room from the picture); on closing,
//                               a size that differs from the last one sent
//                               is sent. The page's own key, I, never goes
//                               to the program.
//   Module.standinKey(code, down, repeat)  sends a key (KeyboardEvent.code)
//                               to the program as the keyboard does.
//   Module.onStandinKey(code, down, repeat)  called for every key sent,
//                               from the keyboard or from standinKey.

var LibraryStandinBrowser = {
  $StandinBrowser: {
    canvas: null,
    context: null,
    image: null,
    imageAt: 0,
    clientWidth: -1,
    clientHeight: -1,
    listeners: [],
    resizeObserver: null,
    pendingWake: null,
    panelOpen: false,
    animationFrame: 0,
    leaving: false,
    waitingHeld: false,
    presented: 0,
    frameStart: 0,
    lastPixels: 0,

    // KeyboardEvent.code to the USB HID usage of the key (page 0x07).
    usages: (function() {
      var table = {
        Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C,
        Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E,
        ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53,
        NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57,
        NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63,
        ControlLeft: 0xE0, ShiftLeft: 0xE1, AltLeft: 0xE2,
        ControlRight: 0xE4, ShiftRight: 0xE5, AltRight: 0xE6
      };
      var i;
      for (i = 0; i < 26; i++) table['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
      for (i = 1; i <= 9; i++) table['Digit' + i] = 0x1D + i;
      table.Digit0 = 0x27;
      for (i = 1; i <= 12; i++) table['F' + i] = 0x39 + i;
      for (i = 1; i <= 9; i++) table['Numpad' + i] = 0x58 + i;
      return table;
    })(),

    // The keys the program acts on: the browser's own use of them (scrolling,
    // help, reloading) is suppressed. Every other key stays the browser's.
    programKeys: {
      PageUp: 1, PageDown: 1, ArrowLeft: 1, ArrowRight: 1, ArrowUp: 1, ArrowDown: 1,
      F1: 1, F2: 1, F3: 1, F4: 1, F5: 1, F6: 1, F7: 1
    },

    // The page's own keys (Inspect): never sent to the program.
    pageKeys: {KeyI: 1},

    // HostEvent::Kind.
    kinds: {keyDown: 0, keyUp: 1, resized: 2, close: 6},

    send: function(kind, usage, character, flags, width, height) {
      if (typeof Module['_standin_browser_event'] === 'function') {
        Module['_standin_browser_event'](kind, usage, character, flags, width, height);
      }
    },

    // The one path of every key to the program, from the keyboard or from
    // the page's controls. flags: 1 repeat, 2 alt, 4 Num Lock.
    sendKey: function(code, down, character, flags) {
      var usage = StandinBrowser.usages[code];
      if (usage === undefined) return false;
      var kind = down ? StandinBrowser.kinds.keyDown : StandinBrowser.kinds.keyUp;
      StandinBrowser.send(kind, usage, character, flags, 0, 0);
      var repeat = (flags & 1) !== 0;
      var log = Module['standinKeyLog'];
      if (log) log.push([code, down ? 1 : 0, repeat ? 1 : 0]);
      if (typeof Module['onStandinKey'] === 'function') Module['onStandinKey'](code, down, repeat);
      return true;
    },

    onKey: function(event) {
      if (StandinBrowser.usages[event.code] === undefined) return;
      if (StandinBrowser.pageKeys[event.code] || StandinBrowser.panelOpen) return;
      if (StandinBrowser.programKeys[event.code]) event.preventDefault();
      var character = 0;
      if (event.key.length === 1 && /[a-zA-Z0-9]/.test(event.key)) {
        character = event.key.toLowerCase().charCodeAt(0);
      }
      var flags = (event.repeat ? 1 : 0) | (event.altKey ? 2 : 0) |
          (event.getModifierState && event.getModifierState('NumLock') ? 4 : 0);
      StandinBrowser.sendKey(event.code, event.type === 'keydown', character, flags);
    },

    measure: function() {
      var ratio = window.devicePixelRatio || 1;
      var rect = StandinBrowser.canvas.getBoundingClientRect();
      return [Math.max(0, Math.round(rect.width * ratio)),
              Math.max(0, Math.round(rect.height * ratio))];
    },

    onResize: function() {
      if (!StandinBrowser.canvas || StandinBrowser.panelOpen) return;
      var size = StandinBrowser.measure();
      if (size[0] === StandinBrowser.clientWidth && size[1] === StandinBrowser.clientHeight) return;
      StandinBrowser.clientWidth = size[0];
      StandinBrowser.clientHeight = size[1];
      Module['standinClientSize'] = size;
      StandinBrowser.send(StandinBrowser.kinds.resized, 0, 0, 0, size[0], size[1]);
    },

    // Leaving the page for good: the window is asked to close and the program
    // runs on at once, without waiting for a frame, through its closing path.
    // A page kept for Back (the back-forward cache: persisted) is only
    // hidden; it runs on when shown again.
    onLeave: function(event) {
      if (event && event.persisted) return;
      if (StandinBrowser.leaving) return;
      StandinBrowser.leaving = true;
      StandinBrowser.send(StandinBrowser.kinds.close, 0, 0, 0, 0, 0);
      StandinBrowser.wake();
    },

    wake: function() {
      var wake = StandinBrowser.pendingWake;
      if (!wake) return;
      StandinBrowser.pendingWake = null;
      StandinBrowser.cancelFrame();
      Module['standinHeldFrame'] = -1;
      StandinBrowser.frameStart = performance.now();
      try {
        wake();
      } catch (e) {
        // The program's exit() ends its run with an ExitStatus thrown up to
        // here: the end of the program, not an error of the page.
        handleException(e);
      }
    },

    cancelFrame: function() {
      if (StandinBrowser.animationFrame) {
        cancelAnimationFrame(StandinBrowser.animationFrame);
        StandinBrowser.animationFrame = 0;
      }
    },

    // The program waits for the next animation frame, unless the page is
    // hidden: then it asks for none (no frames, no timers) until the page is
    // shown again, and goes on from the frame it stopped after.
    requestFrame: function() {
      var b = StandinBrowser;
      if (!b.pendingWake || b.animationFrame || b.waitingHeld || document.hidden) return;
      b.animationFrame = requestAnimationFrame(function() {
        b.animationFrame = 0;
        b.wake();
      });
    },

    onVisibility: function() {
      if (document.hidden) {
        StandinBrowser.cancelFrame();
      } else {
        StandinBrowser.requestFrame();
      }
    },

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      StandinBrowser.listeners.push([target, type, handler, options]);
    }
  },

  standin_browser_start__deps: ['$StandinBrowser'],
  standin_browser_start: function() {
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (!canvas || !canvas.getContext) return 0;
    StandinBrowser.canvas = canvas;
    StandinBrowser.context = canvas.getContext('2d', {alpha: false});
    if (!StandinBrowser.context) return 0;
    StandinBrowser.leaving = false;
    StandinBrowser.panelOpen = false;
    StandinBrowser.presented = 0;
    StandinBrowser.clientWidth = -1;
    StandinBrowser.clientHeight = -1;
    StandinBrowser.listen(window, 'keydown', StandinBrowser.onKey, true);
    StandinBrowser.listen(window, 'keyup', StandinBrowser.onKey, true);
    StandinBrowser.listen(window, 'resize', StandinBrowser.onResize, false);
    StandinBrowser.listen(window, 'pagehide', StandinBrowser.onLeave, false);
    StandinBrowser.listen(window, 'pageshow', StandinBrowser.onVisibility, false);
    StandinBrowser.listen(document, 'visibilitychange', StandinBrowser.onVisibility, false);
    if (typeof ResizeObserver !== 'undefined') {
      StandinBrowser.resizeObserver = new ResizeObserver(StandinBrowser.onResize);
      StandinBrowser.resizeObserver.observe(canvas);
    }
    Module['standinResume'] = function(nextHold) {
      Module['holdAfterFrame'] = nextHold;
      StandinBrowser.waitingHeld = false;
      StandinBrowser.wake();
    };
    Module['standinInspect'] = function(on) {
      Module['_standin_browser_inspect'](on ? 1 : 0);
    };
    Module['standinPanel'] = function(open) {
      StandinBrowser.panelOpen = !!open;
      if (!open) StandinBrowser.onResize();
    };
    Module['standinKey'] = function(code, down, repeat) {
      return StandinBrowser.sendKey(code, down, 0, repeat ? 1 : 0);
    };
    Module['standinFramesPresented'] = 0;
    return 1;
  },

  standin_browser_stop__deps: ['$StandinBrowser'],
  standin_browser_stop: function() {
    StandinBrowser.listeners.forEach(function(entry) {
      entry[0].removeEventListener(entry[1], entry[2], entry[3]);
    });
    StandinBrowser.listeners = [];
    if (StandinBrowser.resizeObserver) StandinBrowser.resizeObserver.disconnect();
    StandinBrowser.resizeObserver = null;
  },

  standin_browser_set_title__deps: ['$StandinBrowser'],
  standin_browser_set_title: function(title) {
    document.title = UTF8ToString(title);
    // The first size the program hears of is the canvas's.
    setTimeout(StandinBrowser.onResize, 0);
  },

  standin_browser_client_size__deps: ['$StandinBrowser'],
  standin_browser_client_size: function(width, height) {
    var size = StandinBrowser.canvas ? StandinBrowser.measure() : [0, 0];
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
  },

  // The start of a presentation: times the frame (Module.standinFrameTimes)
  // and sizes the canvas to the back buffer (the page scales it). 1 when the
  // canvas needs the whole image: a new size, another buffer than the last
  // one shown, or the page's own drawing on it.
  standin_browser_present_begin__deps: ['$StandinBrowser'],
  standin_browser_present_begin: function(pixels, width, height) {
    var b = StandinBrowser;
    var times = Module['standinFrameTimes'];
    if (times && times.length < (Module['measureFrames'] | 0) && b.frameStart > 0) {
      times.push(performance.now() - b.frameStart);
    }
    if (!b.context) return 1;
    var whole = b.lastPixels !== pixels;
    if (b.canvas.width !== width || b.canvas.height !== height) {
      b.canvas.width = width;
      b.canvas.height = height;
      whole = true;
    }
    b.lastPixels = pixels;
    return whole ? 1 : 0;
  },

  // Puts a rectangle of a band of the program's RGBA image (in the module's
  // memory, converted there from the back buffer) on the canvas, the band's
  // top row at the canvas's row `top`, through an ImageData that views that
  // memory: made again when the band moves or the memory grows (which
  // replaces its buffer).
  standin_browser_present_put__deps: ['$StandinBrowser'],
  standin_browser_present_put: function(rgba, width, height, top, x, y, w, h) {
    var b = StandinBrowser;
    if (!b.context) return;
    if (!b.image || b.imageAt !== rgba || b.image.data.buffer !== HEAPU8.buffer ||
        b.image.width !== width || b.image.height !== height) {
      b.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                              width, height);
      b.imageAt = rgba;
    }
    b.context.putImageData(b.image, 0, top, x, y, w, h);
  },

  // Suspends the program (it resumes where it was) until the next animation
  // frame: one frame per display refresh.
  standin_browser_wait_frame__deps: ['$StandinBrowser'],
  standin_browser_wait_frame: function() {
    var b = StandinBrowser;
    if ((Module['unpacedFrames'] | 0) > 0 && !b.leaving) {
      // Benchmark: frames back to back, the page not served meanwhile.
      Module['unpacedFrames']--;
      Module['standinFramesPresented'] = ++b.presented;
      b.frameStart = performance.now();
      return;
    }
    Asyncify.handleSleep(function(wakeUp) {
      var b = StandinBrowser;
      var frame = b.presented++;
      Module['standinFramesPresented'] = b.presented;
      b.pendingWake = wakeUp;
      if (b.leaving) {
        b.wake();
        return;
      }
      b.waitingHeld = Module['holdAfterFrame'] === frame;
      if (b.waitingHeld) {
        Module['standinHeldFrame'] = frame;
        return;
      }
      b.requestFrame();
    });
  }
};

// The frame asked for by Inspect is recorded and presented: its trace goes
// to the page and the program stays suspended, as held frames do, until
// Module.standinResume.
LibraryStandinBrowser.standin_browser_inspect_hold__deps = ['$StandinBrowser'];
LibraryStandinBrowser.standin_browser_inspect_hold = function(trace, length) {
  var text = UTF8ToString(trace, length);
  Asyncify.handleSleep(function(wakeUp) {
    var b = StandinBrowser;
    b.pendingWake = wakeUp;
    if (b.leaving) {
      b.wake();
      return;
    }
    b.cancelFrame();
    b.waitingHeld = true;
    // The page may draw on the canvas: the next frame is put on it whole.
    b.lastPixels = 0;
    var frame = b.presented - 1;
    Module['standinHeldFrame'] = frame;
    if (typeof Module['onStandinInspect'] === 'function') Module['onStandinInspect'](frame, text);
  });
};

LibraryStandinBrowser.$StandinBrowser__deps = ['$handleException'];
autoAddDeps(LibraryStandinBrowser, '$StandinBrowser');
mergeInto(LibraryManager.library, LibraryStandinBrowser);
