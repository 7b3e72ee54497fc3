// The page's frame inspector, loaded by index.html on the first Inspect (so
// that it is not part of the page's first load): createInspector(config,
// canvas) adds the panel to the page and returns {toggle}.
//
// Inspect asks the program's device for the next frame's trace
// (config.standinInspect, host_browser.js): the frame in progress finishes,
// the next one is recorded and presented, and the program stays in that
// frame's Present while the panel is open. The panel replays the trace with
// the replay module (anemometer-replay.js, loaded when the panel first
// opens): the draws with the calls that led to each, the picture after a
// chosen draw with its pixels highlighted or not (or its triangles outlined),
// the draw's state, vertices and triangles (a triangle chosen on the picture
// or in the tables, with its corners' way through the transforms), a pixel's
// history, the trace to download. Resume (the button, Escape, I) goes on from the next
// frame. window.anemometerInspector holds what the panel shows, for scripts.
function createInspector(config, canvas) {
  var style = document.createElement('style');
  style.textContent =
      '/* The frame inspector: in the controls\' place while it is open. */\n' +
      '#inspector {\n' +
      '  flex: none; width: 330px; display: flex; flex-direction: column; gap: 8px;\n' +
      '  padding: 8px 8px 16px; background: #141414; box-sizing: border-box; min-height: 0;\n' +
      '  -webkit-user-select: text; user-select: text;\n' +
      '}\n' +
      '#inspector[hidden], #controls[hidden] { display: none; }\n' +
      '#inspector h2 { margin: 0; font-size: 15px; }\n' +
      '#inspector p { margin: 0; }\n' +
      '.row { display: flex; gap: 8px; align-items: center; }\n' +
      '.row > button { flex: 1 1 0; }\n' +
      '#draw-slider { flex: 1 1 auto; min-width: 0; height: 44px; margin: 0; }\n' +
      '#draw-number { min-width: 5em; text-align: right; }\n' +
      'label.toggle { display: flex; align-items: center; gap: 8px; min-height: 44px; cursor: pointer; }\n' +
      'label.toggle input { width: 24px; height: 24px; margin: 0; }\n' +
      '#tabs { display: flex; gap: 4px; }\n' +
      '#tabs button { flex: 1 1 0; min-width: 0; padding: 2px; }\n' +
      '#tabs button[aria-selected="true"] { background: #f2f2f2; color: #000; }\n' +
      '.view {\n' +
      '  flex: 1 1 0; min-height: 88px; overflow: auto; border: 1px solid #333; font-size: 12px;\n' +
      '}\n' +
      '.view[hidden] { display: none; }\n' +
      '#draw-list { margin: 0; padding: 0; list-style: none; }\n' +
      '#draw-list li { border-bottom: 1px solid #2a2a2a; }\n' +
      '#draw-list button {\n' +
      '  display: block; width: 100%; text-align: left; border: 0; border-radius: 0;\n' +
      '  background: transparent; padding: 4px 6px; font: 12px sans-serif; touch-action: manipulation;\n' +
      '}\n' +
      '#draw-list button[aria-current="true"] { background: #f2f2f2; color: #000; }\n' +
      '#draw-list .calls { display: block; color: #bbb; font-size: 11px; }\n' +
      '#draw-list button[aria-current="true"] .calls { color: #333; }\n' +
      '#pixel-history { max-height: 30%; overflow: auto; font-size: 12px; }\n' +
      '#pixel-history ol { margin: 4px 0 0; padding-left: 1.6em; }\n' +
      '#pixel-mark {\n' +
      '  position: absolute; width: 9px; height: 9px; margin: -5px 0 0 -5px;\n' +
      '  border: 1px solid #f0f; pointer-events: none; box-sizing: border-box;\n' +
      '}\n' +
      '#pixel-mark[hidden] { display: none; }\n' +
      '.view p { padding: 4px; }\n' +
      '.view table { border-collapse: collapse; font: 11px monospace; }\n' +
      '.view td, .view th {\n' +
      '  padding: 2px 4px; border-bottom: 1px solid #2a2a2a; text-align: right; white-space: nowrap;\n' +
      '}\n' +
      '.view th { text-align: left; position: sticky; top: 0; background: #141414; }\n' +
      '.view tr.pick { cursor: pointer; height: 44px; }\n' +
      '.view tr.pick:focus-visible { outline: 2px solid #6cf; }\n' +
      '.view tr[aria-selected="true"] { background: #f2f2f2; color: #000; }\n' +
      '.view table.matrix td { border: 1px solid #333; }\n' +
      '/* Portrait: below the picture, as the controls. */\n' +
      '@media (orientation: portrait) { #inspector { width: auto; flex: 1 1 0; } }\n';
  document.head.appendChild(style);
  document.getElementById('controls').insertAdjacentHTML('afterend',
      '<section id="inspector" hidden aria-labelledby="inspect-title">\n' +
      '  <h2 id="inspect-title" tabindex="-1">Frame</h2>\n' +
      '  <p id="inspect-status" role="status"></p>\n' +
      '  <div class="row">\n' +
      '    <input type="range" id="draw-slider" min="0" max="0" value="0" aria-label="Draw" disabled>\n' +
      '    <output id="draw-number" for="draw-slider"></output>\n' +
      '  </div>\n' +
      '  <div class="row">\n' +
      '    <label class="toggle"><input type="checkbox" id="highlight" checked> Highlight pixels</label>\n' +
      '    <label class="toggle"><input type="checkbox" id="wire"> Outline triangles</label>\n' +
      '  </div>\n' +
      '  <div id="tabs" role="tablist" aria-label="What the panel shows of the draw">\n' +
      '    <button role="tab" id="tab-draws" aria-controls="draws-view" aria-selected="true">Draws</button>\n' +
      '    <button role="tab" id="tab-state" aria-controls="state-view" aria-selected="false" tabindex="-1">State</button>\n' +
      '    <button role="tab" id="tab-vertices" aria-controls="vertex-view" aria-selected="false" tabindex="-1">Vertices</button>\n' +
      '    <button role="tab" id="tab-triangles" aria-controls="triangle-view" aria-selected="false" tabindex="-1">Triangles</button>\n' +
      '  </div>\n' +
      '  <div class="view" id="draws-view" role="tabpanel" aria-labelledby="tab-draws">\n' +
      '    <ol id="draw-list" aria-label="Draws, each with the calls that led to it"></ol>\n' +
      '  </div>\n' +
      '  <div class="view" id="state-view" role="tabpanel" aria-labelledby="tab-state" hidden></div>\n' +
      '  <div class="view" id="vertex-view" role="tabpanel" aria-labelledby="tab-vertices" hidden></div>\n' +
      '  <div class="view" id="triangle-view" role="tabpanel" aria-labelledby="tab-triangles" hidden>\n' +
      '    <div id="triangle-way" aria-live="polite"></div><div id="triangle-table"></div>\n' +
      '  </div>\n' +
      '  <div id="pixel-history" aria-live="polite">\n' +
      '    <p>Click or tap the picture for a pixel\'s history (arrow keys on the picture move it).</p>\n' +
      '  </div>\n' +
      '  <div class="row">\n' +
      '    <button id="download-trace" disabled>Download trace</button>\n' +
      '    <button id="resume" aria-keyshortcuts="Escape">Resume</button>\n' +
      '  </div>\n' +
      '</section>\n');
  canvas.parentNode.insertAdjacentHTML('afterbegin', '<div id="pixel-mark" hidden></div>');

  var inspector = {state: 'closed', frame: -1, trace: '', draws: [], counts: [], draw: -1,
                   highlight: true, pixel: null, error: '', wire: false, facts: null,
                   triangle: -1};
  window.anemometerInspector = inspector;
  var panel = document.getElementById('inspector');
  var controls = document.getElementById('controls');
  var title = document.getElementById('inspect-title');
  var status = document.getElementById('inspect-status');
  var slider = document.getElementById('draw-slider');
  var drawNumber = document.getElementById('draw-number');
  var highlightBox = document.getElementById('highlight');
  var wireBox = document.getElementById('wire');
  var stateView = document.getElementById('state-view');
  var vertexView = document.getElementById('vertex-view');
  var triangleView = document.getElementById('triangle-table');
  var triangleWay = document.getElementById('triangle-way');
  var tabs = Array.prototype.slice.call(document.querySelectorAll('#tabs [role=tab]'));
  var drawList = document.getElementById('draw-list');
  var pixelHistory = document.getElementById('pixel-history');
  var downloadButton = document.getElementById('download-trace');
  var mark = document.getElementById('pixel-mark');
  var replayModule = null;

  function loadReplay() {
    if (!replayModule) {
      replayModule = new Promise(function(resolve, reject) {
        var script = document.createElement('script');
        script.src = 'anemometer-replay.js';
        script.onload = function() { createReplay().then(resolve, reject); };
        script.onerror = function() {
          reject(new Error('the replay module (anemometer-replay.js) could not be loaded'));
        };
        document.body.appendChild(script);
      });
      replayModule.catch(function() { replayModule = null; });
    }
    return replayModule;
  }

  function say(text) { status.textContent = text; }

  function fail(message) {
    inspector.state = 'error';
    inspector.error = message;
    say(message);
  }

  function openInspector() {
    if (inspector.state !== 'closed') return;
    inspector.state = 'waiting';
    inspector.frame = -1;
    inspector.trace = '';
    inspector.draws = [];
    inspector.counts = [];
    inspector.draw = -1;
    inspector.pixel = null;
    inspector.error = '';
    inspector.facts = null;
    inspector.triangle = -1;
    showTab(tabs[0]);
    config.standinPanel(true);
    title.textContent = 'Frame';
    say('Recording the next frame\u2026');
    drawList.textContent = '';
    slider.disabled = true;
    downloadButton.disabled = true;
    showPixel(null);
    controls.hidden = true;
    panel.hidden = false;
    title.focus();
    loadReplay().catch(function() {});
    config.standinInspect(true);
  }

  function closeInspector() {
    if (inspector.state === 'closed') return;
    var recorded = inspector.state !== 'waiting';
    if (!recorded) config.standinInspect(false);
    inspector.state = 'closed';
    mark.hidden = true;
    panel.hidden = true;
    controls.hidden = false;
    // The canvas has its size back: the program hears of none unless the
    // window changed meanwhile.
    config.standinPanel(false);
    canvas.focus();
    // The program goes on from the next frame (a hold set by a test stays).
    if (recorded) config.standinResume(config.holdAfterFrame);
  }

  config.onStandinInspect = function(frame, trace) {
    if (inspector.state !== 'waiting') return;
    inspector.state = 'loading';
    inspector.frame = frame;
    inspector.trace = trace;
    title.textContent = 'Frame ' + frame;
    downloadButton.disabled = false;
    say('Replaying frame ' + frame + '\u2026');
    loadReplay().then(function(replay) {
      if (inspector.state !== 'loading' || inspector.frame !== frame) return;
      var opened = JSON.parse(replay.ccall('replay_open', 'string', ['string'], [trace]));
      if (!opened.ok) {
        fail('The trace could not be replayed: ' + opened.error);
        return;
      }
      inspector.replay = replay;
      inspector.width = opened.width;
      inspector.height = opened.height;
      inspector.draws = opened.draws;
      var counts = JSON.parse(replay.ccall('replay_counts', 'string', [], []));
      inspector.counts = counts.draws || [];
      inspector.state = 'open';
      showDraws();
      say(opened.draws.length + ' draws in frame ' + frame + '.');
      chooseDraw(opened.draws.length - 1);
    }, function(error) {
      if (inspector.state === 'loading') fail(error.message);
    });
  };

  function callsText(draw) {
    return draw.calls.map(function(call) { return call.text; }).join('; ');
  }

  function drawName(draw) {
    return 'Draw ' + draw.draw + (draw.label ? ': ' + draw.label : '');
  }

  // The draws, each with the calls that led to it, as buttons of a list.
  function showDraws() {
    drawList.textContent = '';
    inspector.draws.forEach(function(draw, k) {
      var item = document.createElement('li');
      var button = document.createElement('button');
      var name = document.createElement('b');
      name.textContent = drawName(draw);
      var text = document.createElement('span');
      text.className = 'calls';
      text.textContent = draw.text;
      button.appendChild(name);
      button.appendChild(text);
      if (inspector.counts[k]) {
        var counted = document.createElement('span');
        counted.className = 'calls';
        counted.textContent = inspector.counts[k].summary;
        button.appendChild(counted);
      }
      if (draw.calls.length) {
        var calls = document.createElement('span');
        calls.className = 'calls';
        calls.textContent = callsText(draw);
        button.appendChild(calls);
      }
      button.tabIndex = -1;
      button.addEventListener('click', function() { chooseDraw(k); });
      item.appendChild(button);
      drawList.appendChild(item);
    });
    slider.max = String(Math.max(0, inspector.draws.length - 1));
    slider.disabled = inspector.draws.length === 0;
  }

  // The picture after draw k on the canvas, its pixels highlighted or not.
  function chooseDraw(k) {
    if (inspector.state !== 'open' || k < 0 || k >= inspector.draws.length) return;
    var changed = inspector.draw !== k;
    inspector.draw = k;
    inspector.highlight = highlightBox.checked;
    inspector.wire = wireBox.checked;
    var replay = inspector.replay;
    if (changed || !inspector.facts) {
      inspector.facts = JSON.parse(replay.ccall('replay_draw', 'string', ['number'], [k]));
      inspector.triangle = -1;
      showFacts();
    }
    if (!paint()) return;
    slider.value = String(k);
    // Numbered from 0, as anemometer-inspect numbers them.
    drawNumber.textContent = k + ' of 0\u2013' + (inspector.draws.length - 1);
    slider.setAttribute('aria-valuetext', drawName(inspector.draws[k]));
    Array.prototype.forEach.call(drawList.children, function(item, i) {
      var button = item.firstChild;
      if (i === k) {
        button.setAttribute('aria-current', 'true');
        button.tabIndex = 0;
        if (item.scrollIntoView) item.scrollIntoView({block: 'nearest'});
      } else {
        button.removeAttribute('aria-current');
        button.tabIndex = -1;
      }
    });
  }

  // The picture after the chosen draw: highlighted, plain, or with its
  // triangles outlined (the chosen triangle marked). False when the replay
  // gave none.
  function paint() {
    var replay = inspector.replay;
    var at = inspector.wire && inspector.facts.ok ?
        replay.ccall('replay_wire', 'number', ['number'], [inspector.triangle]) :
        replay.ccall('replay_picture', 'number', ['number', 'number'],
                     [inspector.draw, inspector.highlight ? 1 : 0]);
    if (!at) {
      fail('The replay gave no picture for draw ' + inspector.draw + '.');
      return false;
    }
    var context = canvas.getContext('2d', {alpha: false});
    if (canvas.width !== inspector.width || canvas.height !== inspector.height) {
      canvas.width = inspector.width;
      canvas.height = inspector.height;
    }
    var bytes = inspector.width * inspector.height * 4;
    var image = context.createImageData(inspector.width, inspector.height);
    image.data.set(replay.HEAPU8.subarray(at, at + bytes));
    context.putImageData(image, 0, 0);
    return true;
  }

  function number(value) {
    return value === null ? 'clipped' : (+value.toPrecision(6)).toString();
  }

  function cell(row, text, header) {
    var c = document.createElement(header ? 'th' : 'td');
    c.textContent = text;
    row.appendChild(c);
    return c;
  }

  // A table with a row of headers; its rows go into the body it returns
  // (whose parentNode is the table).
  function table(headers) {
    var t = document.createElement('table');
    var head = t.createTHead().insertRow();
    headers.forEach(function(h) { cell(head, h, true); });
    return t.createTBody();
  }

  function setterText(setBy) {
    return setBy.kind === 'call' ? 'line ' + setBy.line + ': ' + setBy.text :
        setBy.kind === 'frame start' ? 'the frame\u2019s start state' : 'the default';
  }

  function matrixGrid(name, transform) {
    var box = document.createElement('div');
    var caption = document.createElement('p');
    caption.textContent = name + ' matrix, from ' + setterText(transform.setBy);
    box.appendChild(caption);
    var grid = document.createElement('table');
    grid.className = 'matrix';
    grid.setAttribute('aria-label', name + ' matrix, row by row');
    var body = grid.createTBody();
    for (var r = 0; r < 4; r++) {
      var row = body.insertRow();
      for (var c = 0; c < 4; c++) cell(row, number(transform.matrix[r * 4 + c]));
    }
    box.appendChild(grid);
    return box;
  }

  // A row that chooses something: by a tap, Enter or Space.
  function pickable(row, label, choose) {
    row.className = 'pick';
    row.tabIndex = 0;
    row.setAttribute('aria-label', label);
    row.addEventListener('click', choose);
    row.addEventListener('keydown', function(event) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        choose();
      }
    });
  }

  // The chosen draw's state, vertices and triangles (replay_draw's JSON, the
  // tool's state, vertices and triangles --json).
  function showFacts() {
    stateView.textContent = '';
    vertexView.textContent = '';
    triangleView.textContent = '';
    triangleWay.textContent = '';
    var facts = inspector.facts;
    if (!facts.ok) {
      stateView.textContent = facts.error;
      return;
    }
    var states = table(['Render state', 'Value', 'Set by']);
    facts.state.renderStates.forEach(function(rs) {
      var row = states.insertRow();
      cell(row, rs.name);
      cell(row, rs.text);
      cell(row, setterText(rs.setBy));
    });
    stateView.appendChild(states.parentNode);
    ['world', 'view', 'projection'].forEach(function(name) {
      stateView.appendChild(matrixGrid(name, facts.state.transforms[name]));
    });
    var rest = document.createElement('p');
    var stream = facts.state.stream;
    var viewport = facts.state.viewport;
    rest.textContent = 'Vertex format ' + facts.state.fvf.text + '; stream 0 ' +
        (stream.bound ? 'from byte ' + stream.offset + ', stride ' + stream.stride : 'unbound') +
        '; viewport ' + viewport.x + ', ' + viewport.y + ', ' + viewport.width + ' \u00d7 ' +
        viewport.height + ', depths ' + viewport.minZ + ' to ' + viewport.maxZ + '.';
    stateView.appendChild(rest);

    var vertices = table(['#', 'Model', 'Colour', 'World', 'View', 'Clip', 'Screen', 'Depth']);
    facts.vertices.vertices.forEach(function(v) {
      var row = vertices.insertRow();
      cell(row, v.index);
      cell(row, v.model.map(number).join(', '));
      cell(row, v.color);
      cell(row, v.world.map(number).join(', '));
      cell(row, v.view.map(number).join(', '));
      cell(row, v.clip.map(number).join(', '));
      cell(row, v.screen ? v.screen.map(number).join(', ') : 'clipped (' + v.outside.join(', ') + ')');
      cell(row, number(v.depth));
      pickable(row, 'Vertex ' + v.index, function() {
        var triangles = facts.triangles.triangles;
        for (var k = 0; k < triangles.length; k++) {
          if (triangles[k].corners.indexOf(v.index) >= 0) {
            chooseTriangle(k);
            showTab(tabs[3]);
            return;
          }
        }
      });
    });
    vertexView.appendChild(vertices.parentNode);

    var counts = facts.triangles.counts;
    var summary = document.createElement('p');
    summary.textContent = 'Cull mode ' + facts.triangles.cullMode + ': ' + counts.submitted +
        ' submitted, ' + counts.culled + ' culled, ' + counts.clipped + ' clipped, ' +
        counts.drawn + ' drawn.';
    triangleView.appendChild(summary);
    var triangles = table(['#', 'Corners', 'Fate', 'Winding', 'Planes', 'Pixels']);
    facts.triangles.triangles.forEach(function(t, k) {
      var row = triangles.insertRow();
      cell(row, t.index);
      cell(row, t.corners.join(', '));
      cell(row, t.fate);
      cell(row, t.winding);
      cell(row, t.planes.join(', '));
      cell(row, t.pixels);
      pickable(row, 'Triangle ' + k + ', ' + t.fate, function() { chooseTriangle(k); });
    });
    triangleView.appendChild(triangles.parentNode);
  }

  // Triangle k of the chosen draw: marked in the tables and the outlines,
  // its three corners' way through the transforms shown.
  function chooseTriangle(k) {
    var facts = inspector.facts;
    if (!facts || !facts.ok || k < 0 || k >= facts.triangles.triangles.length) return;
    inspector.triangle = k;
    var t = facts.triangles.triangles[k];
    Array.prototype.forEach.call(triangleView.querySelectorAll('tbody tr'), function(row, i) {
      row.setAttribute('aria-selected', i === k ? 'true' : 'false');
    });
    Array.prototype.forEach.call(vertexView.querySelectorAll('tbody tr'), function(row, i) {
      row.setAttribute('aria-selected', t.corners.indexOf(i) >= 0 ? 'true' : 'false');
    });
    triangleWay.textContent = '';
    var heading = document.createElement('p');
    heading.textContent = 'Triangle ' + k + ': ' + t.fate + ', ' + t.winding +
        (t.planes.length ? ', planes ' + t.planes.join(', ') : '') + ', ' + t.pixels + ' pixels.';
    triangleWay.appendChild(heading);
    var way = table(['Corner', 'Model', 'World', 'View', 'Clip', 'Screen']);
    t.corners.forEach(function(index) {
      var v = facts.vertices.vertices[index];
      var row = way.insertRow();
      cell(row, index);
      cell(row, v.model.map(number).join(', '));
      cell(row, v.world.map(number).join(', '));
      cell(row, v.view.map(number).join(', '));
      cell(row, v.clip.map(number).join(', '));
      cell(row, v.screen ? v.screen.map(number).join(', ') + ' depth ' + number(v.depth) : 'clipped');
    });
    triangleWay.appendChild(way.parentNode);
    if (inspector.wire) paint();
  }

  // The tabs: one view at a time in the same place; a tap, or the arrow
  // keys, Home and End on the tab list (one stop of the Tab order).
  function showTab(tab) {
    tabs.forEach(function(t) {
      var chosen = t === tab;
      t.setAttribute('aria-selected', chosen ? 'true' : 'false');
      t.tabIndex = chosen ? 0 : -1;
      document.getElementById(t.getAttribute('aria-controls')).hidden = !chosen;
    });
  }
  tabs.forEach(function(tab, i) {
    tab.addEventListener('click', function() { showTab(tab); });
    tab.addEventListener('keydown', function(event) {
      var to = {ArrowLeft: i - 1, ArrowRight: i + 1, Home: 0, End: tabs.length - 1}[event.key];
      if (to === undefined) return;
      event.preventDefault();
      var next = tabs[(to + tabs.length) % tabs.length];
      showTab(next);
      next.focus();
    });
  });

  // The last triangle of the chosen draw (the one drawn over the others)
  // whose corners on screen hold the point x, y; -1 when none does.
  function triangleAt(x, y) {
    var facts = inspector.facts;
    if (!facts || !facts.ok) return -1;
    var found = -1;
    facts.triangles.triangles.forEach(function(t, k) {
      var p = t.corners.map(function(i) { return facts.vertices.vertices[i].screen; });
      if (!p[0] || !p[1] || !p[2]) return;
      var side = function(a, b) { return (b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1]); };
      var s0 = side(p[0], p[1]), s1 = side(p[1], p[2]), s2 = side(p[2], p[0]);
      if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) found = k;
    });
    return found;
  }

  slider.addEventListener('input', function() { chooseDraw(parseInt(slider.value, 10)); });
  // The list is one stop of the Tab order, its chosen draw; the arrow keys,
  // Home and End choose another.
  var listSteps = {ArrowUp: -1, ArrowDown: 1, Home: -1e9, End: 1e9};
  drawList.addEventListener('keydown', function(event) {
    if (!(event.key in listSteps) || inspector.state !== 'open') return;
    event.preventDefault();
    var last = inspector.draws.length - 1;
    var k = Math.max(0, Math.min(last, inspector.draw + listSteps[event.key]));
    chooseDraw(k);
    drawList.children[k].firstChild.focus();
  });
  highlightBox.addEventListener('change', function() { chooseDraw(inspector.draw); });
  wireBox.addEventListener('change', function() { chooseDraw(inspector.draw); });

  // A pixel's history, as anemometer-inspect pixel gives it: the JSON kept
  // in inspector.pixel, shown as a list.
  function eventText(event) {
    if (event.kind === 'clear') {
      return 'Clear (trace line ' + event.line + '): ' + event.before + ' \u2192 ' + event.after;
    }
    if (event.kind === 'fragment') {
      var draw = inspector.draws[event.draw];
      var text = (draw ? drawName(draw) : 'Draw ' + event.draw) + ', triangle ' +
          event.primitive + ' (trace line ' + event.line + '): ' + event.color;
      if (event.depthTest) {
        text += ', depth ' + event.depth + ' against ' + event.storedDepth;
      }
      return text + (event.passed ? ', written: ' + event.before + ' \u2192 ' + event.after
                                  : ', failed the depth test');
    }
    return JSON.stringify(event);
  }

  function showPixel(json) {
    pixelHistory.textContent = '';
    if (!json) {
      inspector.pixel = null;
      mark.hidden = true;
      var hint = document.createElement('p');
      hint.textContent = 'Click or tap the picture for a pixel\u2019s history ' +
          '(arrow keys on the picture move it).';
      pixelHistory.appendChild(hint);
      return;
    }
    var history = JSON.parse(json);
    var heading = document.createElement('p');
    if (history.ok === false) {
      heading.textContent = history.error;
      pixelHistory.appendChild(heading);
      return;
    }
    inspector.pixel = {x: history.x, y: history.y, json: json};
    heading.textContent = 'Pixel ' + history.x + ', ' + history.y + ': ' + history.initial +
        ' before the frame, ' + history.final + ' at its end.';
    pixelHistory.appendChild(heading);
    var list = document.createElement('ol');
    (history.events || []).forEach(function(event) {
      var item = document.createElement('li');
      item.textContent = eventText(event);
      list.appendChild(item);
    });
    pixelHistory.appendChild(list);
    placeMark(history.x, history.y);
  }

  function placeMark(x, y) {
    var box = canvas.getBoundingClientRect();
    var area = canvas.parentNode.getBoundingClientRect();
    mark.style.left = (box.left - area.left + (x + 0.5) * box.width / canvas.width) + 'px';
    mark.style.top = (box.top - area.top + (y + 0.5) * box.height / canvas.height) + 'px';
    mark.hidden = false;
  }

  function choosePixel(x, y) {
    if (inspector.state !== 'open') return;
    x = Math.max(0, Math.min(inspector.width - 1, x));
    y = Math.max(0, Math.min(inspector.height - 1, y));
    showPixel(inspector.replay.ccall('replay_pixel', 'string', ['number', 'number'], [x, y]));
  }

  canvas.addEventListener('click', function(event) {
    if (inspector.state !== 'open') return;
    var box = canvas.getBoundingClientRect();
    var x = (event.clientX - box.left) * canvas.width / box.width;
    var y = (event.clientY - box.top) * canvas.height / box.height;
    // With the outlines shown a tap also chooses the triangle under it.
    if (inspector.wire) {
      var k = triangleAt(x, y);
      if (k >= 0) chooseTriangle(k);
    }
    choosePixel(Math.floor(x), Math.floor(y));
  });
  var pixelSteps = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
  canvas.addEventListener('keydown', function(event) {
    var step = pixelSteps[event.key];
    if (inspector.state !== 'open' || !step) return;
    event.preventDefault();
    var by = event.shiftKey ? 10 : 1;
    var at = inspector.pixel || {x: inspector.width >> 1, y: inspector.height >> 1};
    choosePixel(at.x + step[0] * by, at.y + step[1] * by);
  });

  downloadButton.addEventListener('click', function() {
    if (!inspector.trace) return;
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([inspector.trace], {type: 'application/x-ndjson'}));
    link.download = 'anemometer-frame-' + inspector.frame + '.jsonl';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
  });
  document.getElementById('resume').addEventListener('click', closeInspector);
  // Escape closes the panel (I too: index.html sends it to toggle).
  window.addEventListener('keydown', function(event) {
    if (event.code === 'Escape' && inspector.state !== 'closed') {
      event.preventDefault();
      closeInspector();
    }
  });
  window.addEventListener('resize', function() {
    if (inspector.pixel && !mark.hidden) placeMark(inspector.pixel.x, inspector.pixel.y);
  });

  return {
    toggle: function() {
      if (inspector.state === 'closed') {
        openInspector();
      } else {
        closeInspector();
      }
    }
  };
}
