// The report page of `mervane compile --report` and `mervane diff --report`.
// It builds every section from the JSON the tool embedded (#report-data)
// and puts each text from the documents into the page as text
// (textContent), never as markup. The page loads nothing: its policy
// forbids every request.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const budget = data.cpu_budget;
  const pageSize = 200;

  // el("td", {class: "num"}, "text", child, ...): an element with attributes
  // and children; strings become text nodes.
  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (name === "on") {
        for (const [event, handler] of Object.entries(value)) node.addEventListener(event, handler);
      } else {
        node.setAttribute(name, value === true ? "" : String(value));
      }
    }
    for (const child of children) {
      if (child === null || child === undefined) continue;
      node.append(child instanceof Node ? child : String(child));
    }
    return node;
  }
  const svgNs = "http://www.w3.org/2000/svg";
  function svg(tag, attributes, ...children) {
    const node = document.createElementNS(svgNs, tag);
    for (const [name, value] of Object.entries(attributes || {})) node.setAttribute(name, String(value));
    for (const child of children) node.append(child instanceof Node ? child : String(child));
    return node;
  }
  function fixed(value) {
    return value === null || value === undefined ? "\u2013" : Number(value).toFixed(2);
  }
  function section(id, title, ...content) {
    const heading = el("h2", { id: id + "-title", tabindex: "-1" }, title);
    return el("section", { id: id, "aria-labelledby": id + "-title" }, heading, ...content);
  }
  function note(text) {
    return el("p", { class: "note" }, text);
  }
  function dspTitle(dsp, role) {
    if (role === "aec_chain") return "AEC chain DSP " + dsp;
    if (role === "outside") return "DSP " + dsp + " (not a DSP of the product)";
    return "DSP " + dsp;
  }
  // A bar of a load against the budget, with the figure as text beside it.
  function loadBar(load, role, label) {
    const share = budget > 0 ? load / budget : 0;
    const over = role === "dsp" && load > budget;
    const fill = el("span", { class: "fill" + (over ? " over" : "") });
    fill.style.width = Math.min(100, share * 100).toFixed(1) + "%";
    const text = fixed(load) + " of " + budget + " (" + Math.round(share * 100) + " %)" + (over ? " over budget" : "");
    return el("span", { class: "load" },
      el("span", { class: "bar", role: "img", "aria-label": (label ? label + ": " : "") + text }, fill),
      el("span", { class: "figure" }, text));
  }

  // ---- modules -----------------------------------------------------------
  // data.modules: [id, type, type name, nid, dsp, cpu or null, link dummy,
  // inputs [[id, bid, phy_id, int_type, loop_checked]], outputs [...]];
  // data.edges: [source, output, target or -1, input, target id].
  const modules = data.modules || [];
  const edges = data.edges || [];
  const incoming = modules.map(() => []);
  const outgoing = modules.map(() => []);
  for (const edge of edges) {
    outgoing[edge[0]].push(edge);
    if (edge[2] >= 0) incoming[edge[2]].push(edge);
  }
  const messagesOf = modules.map(() => []);
  (data.messages || []).forEach((message, index) => {
    for (const position of message[3]) if (messagesOf[position]) messagesOf[position].push(index);
  });
  const positionOf = new Map();
  modules.forEach((module, position) => { if (!positionOf.has(module[0])) positionOf.set(module[0], position); });
  function buffersOf(module) {
    let count = 0;
    for (const port of module[7]) count += port[1] !== 0 ? 1 : 0;
    for (const port of module[8]) count += port[1] !== 0 ? 1 : 0;
    return count;
  }
  function moduleButton(id) {
    const position = positionOf.get(id);
    if (position === undefined) return el("span", { class: "id" }, id);
    return el("button", { type: "button", class: "link id", on: { click: () => openModule(position) } }, id);
  }

  // ---- the picture -------------------------------------------------------
  let picture = null;  // {svg, nodes: Map position -> g, edges: [[g, source, target]]}
  function panZoom(view, image) {
    const box = image.viewBox.baseVal;
    const start = { x: box.x, y: box.y, width: box.width, height: box.height };
    let drag = null;
    function zoom(factor, cx, cy) {
      const b = image.viewBox.baseVal;
      const x = cx === undefined ? b.x + b.width / 2 : cx;
      const y = cy === undefined ? b.y + b.height / 2 : cy;
      image.setAttribute("viewBox", [x - (x - b.x) * factor, y - (y - b.y) * factor, b.width * factor, b.height * factor].join(" "));
    }
    function toImage(event) {
      const rect = image.getBoundingClientRect();
      const b = image.viewBox.baseVal;
      const scale = Math.max(b.width / rect.width, b.height / rect.height);
      return { x: b.x + (event.clientX - rect.left) * scale, y: b.y + (event.clientY - rect.top) * scale, scale: scale };
    }
    view.addEventListener("wheel", (event) => {
      event.preventDefault();
      const at = toImage(event);
      zoom(event.deltaY > 0 ? 1.2 : 1 / 1.2, at.x, at.y);
    }, { passive: false });
    view.addEventListener("pointerdown", (event) => {
      drag = { x: event.clientX, y: event.clientY, moved: false };
    });
    view.addEventListener("pointermove", (event) => {
      if (!drag || !(event.buttons & 1)) return;
      const scale = toImage(event).scale;
      const b = image.viewBox.baseVal;
      if (Math.abs(event.clientX - drag.x) + Math.abs(event.clientY - drag.y) > 3) drag.moved = true;
      image.setAttribute("viewBox", [b.x - (event.clientX - drag.x) * scale, b.y - (event.clientY - drag.y) * scale, b.width, b.height].join(" "));
      drag.x = event.clientX;
      drag.y = event.clientY;
    });
    view.addEventListener("click", (event) => { if (drag && drag.moved) event.stopPropagation(); drag = null; }, true);
    function reset() {
      image.setAttribute("viewBox", [start.x, start.y, start.width, start.height].join(" "));
    }
    view.addEventListener("keydown", (event) => {
      const b = image.viewBox.baseVal;
      const step = { ArrowLeft: [-0.1, 0], ArrowRight: [0.1, 0], ArrowUp: [0, -0.1], ArrowDown: [0, 0.1] }[event.key];
      if (step) {
        image.setAttribute("viewBox", [b.x + step[0] * b.width, b.y + step[1] * b.height, b.width, b.height].join(" "));
      } else if (event.key === "+" || event.key === "=") {
        zoom(1 / 1.2);
      } else if (event.key === "-") {
        zoom(1.2);
      } else if (event.key === "0") {
        reset();
      } else {
        return;
      }
      event.preventDefault();
    });
    return el("div", { class: "tools" },
      el("button", { type: "button", on: { click: () => zoom(1 / 1.2) } }, "Zoom in (+)"),
      el("button", { type: "button", on: { click: () => zoom(1.2) } }, "Zoom out (\u2212)"),
      el("button", { type: "button", on: { click: reset } }, "Whole picture (0)"),
      el("span", { class: "hint" }, "Drag or arrow keys to move, wheel to zoom; click a module to open it."));
  }
  function framed(image, label) {
    const view = el("div", { class: "view", tabindex: "0", role: "group", "aria-label": label });
    view.append(image);
    const tools = panZoom(view, image);
    // As tall as the picture needs at the page's width, within bounds, so a
    // wide drawing does not sit in an empty frame.
    requestAnimationFrame(() => {
      const box = image.viewBox.baseVal;
      if (box && box.width > 0) view.style.height = Math.round(Math.max(260, Math.min(640, view.clientWidth * box.height / box.width + 20))) + "px";
    });
    return [tools, view];
  }
  // dot's drawing: node "mN" is module N of the list.
  function graphvizPicture(drawing) {
    const image = drawing.querySelector("svg");
    image.removeAttribute("width");
    image.removeAttribute("height");
    image.setAttribute("role", "img");
    image.setAttribute("aria-label", "Partition picture: the modules in one box per DSP");
    const nodes = new Map();
    for (const g of image.querySelectorAll("g.node")) {
      const title = g.querySelector("title");
      const match = title && /^m(\d+)$/.exec(title.textContent);
      if (!match) continue;
      const position = Number(match[1]);
      nodes.set(position, g);
      g.setAttribute("data-module", String(position));
      g.addEventListener("click", () => openModule(position));
    }
    const lines = [];
    for (const g of image.querySelectorAll("g.edge")) {
      const title = g.querySelector("title");
      const match = title && /^m(\d+)\S*->m(\d+)/.exec(title.textContent.replace(/\s/g, ""));
      if (match) lines.push([g, Number(match[1]), Number(match[2])]);
    }
    return { svg: image, nodes: nodes, edges: lines };
  }
  // One node per DSP, edges weighted by the links between them.
  function dspPicture(dsps, links, openDsp) {
    const width = 220, height = 90, gap = 130;
    const columns = Math.max(1, Math.min(dsps.length, 4));
    const place = new Map();
    dsps.forEach((dsp, i) => place.set(dsp.dsp, { x: (i % columns) * (width + gap), y: Math.floor(i / columns) * (height + gap) }));
    const rows = Math.ceil(dsps.length / columns);
    const image = svg("svg", { viewBox: [-20, -20, columns * (width + gap) + 20, rows * (height + gap) + 20].join(" "),
      role: "img", "aria-label": "DSP-level picture: one box per DSP, lines weighted by the links between them" });
    image.append(svg("defs", {}, svg("marker", { id: "arrow", viewBox: "0 0 10 10", refX: "10", refY: "5", markerWidth: "14", markerHeight: "14", markerUnits: "userSpaceOnUse", orient: "auto" },
      svg("path", { d: "M0,0 L10,5 L0,10 z", class: "arrowhead" }))));
    const weights = new Map();
    for (const link of links) {
      const key = link.from_dsp + ">" + link.to_dsp;
      weights.set(key, (weights.get(key) || 0) + 1);
    }
    for (const [key, count] of weights) {
      const [from, to] = key.split(">").map(Number);
      const a = place.get(from), b = place.get(to);
      if (!a || !b) continue;
      const sideBySide = a.y === b.y;
      const x1 = sideBySide ? (a.x < b.x ? a.x + width : a.x) : a.x + width / 2;
      const x2 = sideBySide ? (a.x < b.x ? b.x : b.x + width) : b.x + width / 2;
      const y1 = sideBySide ? a.y + height / 2 : a.y < b.y ? a.y + height : a.y;
      const y2 = sideBySide ? b.y + height / 2 : a.y < b.y ? b.y : b.y + height;
      const line = svg("line", { x1: x1, y1: y1, x2: x2, y2: y2,
        class: "dsp-link", "stroke-width": Math.min(8, 1 + Math.log2(count)), "marker-end": "url(#arrow)" });
      const sameRow = a.y === b.y;
      const labelX = sameRow ? (a.x + width + b.x) / 2 : (x1 + x2) / 2 + 6;
      const labelY = sameRow ? a.y + height / 2 - 14 : (a.y + b.y + height) / 2;
      image.append(line, svg("text", { x: labelX, y: labelY, class: "dsp-link-label", "text-anchor": sameRow ? "middle" : "start" },
        count + (count === 1 ? " link" : " links")));
    }
    for (const dsp of dsps) {
      const at = place.get(dsp.dsp);
      const over = dsp.role === "dsp" && dsp.cpu_load > budget;
      const group = svg("g", { class: "dsp-node" + (over ? " over" : ""), tabindex: "0", role: "button",
        "aria-label": dspTitle(dsp.dsp, dsp.role) + ": open its picture", "data-dsp": dsp.dsp });
      group.append(svg("rect", { x: at.x, y: at.y, width: width, height: height, rx: 8 }),
        svg("text", { x: at.x + 10, y: at.y + 24, class: "dsp-name" }, dspTitle(dsp.dsp, dsp.role)),
        svg("text", { x: at.x + 10, y: at.y + 46 }, dsp.modules.length + " modules, " + dsp.buffers + " buffers"),
        svg("text", { x: at.x + 10, y: at.y + 68 }, "load " + fixed(dsp.cpu_load) + " of " + budget + (over ? " \u2013 over" : "")));
      const open = () => openDsp(dsp.dsp);
      group.addEventListener("click", open);
      group.addEventListener("keydown", (event) => { if (event.key === "Enter" || event.key === " ") { event.preventDefault(); open(); } });
      image.append(group);
    }
    return image;
  }
  // One DSP's modules drawn by the page: columns in processing order, the
  // connections inside the DSP as lines.
  function moduleGrid(dsp) {
    const members = [];
    modules.forEach((module, position) => { if (module[4] === dsp) members.push(position); });
    const perColumn = Math.max(8, Math.ceil(Math.sqrt(members.length * 2)));
    const w = 150, h = 26, gx = 50, gy = 10;
    const at = new Map();
    members.forEach((position, i) => at.set(position, { x: Math.floor(i / perColumn) * (w + gx), y: (i % perColumn) * (h + gy) }));
    const columns = Math.ceil(members.length / perColumn);
    const image = svg("svg", { viewBox: [-10, -10, columns * (w + gx) + 10, Math.min(members.length, perColumn) * (h + gy) + 10].join(" "),
      role: "img", "aria-label": "Picture of DSP " + dsp + ": its modules in processing order" });
    const lines = [];
    for (const position of members) {
      for (const edge of outgoing[position]) {
        const target = at.get(edge[2]);
        if (!target) continue;
        const from = at.get(position);
        const line = svg("line", { x1: from.x + w, y1: from.y + h / 2, x2: target.x, y2: target.y + h / 2, class: "grid-edge" });
        image.append(line);
        lines.push([line, position, edge[2]]);
      }
    }
    const nodes = new Map();
    for (const position of members) {
      const p = at.get(position);
      const module = modules[position];
      const group = svg("g", { class: "node grid-node" + (module[6] ? " dummy" : ""), "data-module": position });
      group.append(svg("title", {}, module[0]), svg("rect", { x: p.x, y: p.y, width: w, height: h, rx: 3 }),
        svg("text", { x: p.x + 4, y: p.y + 17 }, module[0].length > 20 ? module[0].slice(0, 19) + "\u2026" : module[0]));
      group.addEventListener("click", () => openModule(position));
      image.append(group);
      nodes.set(position, group);
    }
    return { svg: image, nodes: nodes, edges: lines };
  }
  function highlight(position) {
    if (!picture) return;
    for (const g of picture.svg.querySelectorAll(".sel, .near")) g.classList.remove("sel", "near");
    const node = picture.nodes.get(position);
    if (!node) return;
    node.classList.add("sel");
    for (const [line, from, to] of picture.edges) {
      if (from !== position && to !== position) continue;
      line.classList.add("near");
      const other = picture.nodes.get(from === position ? to : from);
      if (other) other.classList.add("near");
    }
  }

  // ---- tables ------------------------------------------------------------
  // A table of rows made on demand, sortable by any column, with keyboard
  // movement between rows; paged when it is long and paging is asked for.
  function dataTable(options) {
    const { caption, columns, count, cell, onOpen, paged, filterLabel } = options;
    let order = Array.from({ length: count }, (_, i) => i);
    let shown = order;
    let page = 0;
    let sortColumn = -1, ascending = true;
    const cache = new Map();
    const firstRows = 300;
    let renderToken = 0;
    const body = el("tbody");
    const status = el("p", { class: "status", role: "status", "aria-live": "polite" });
    const pager = el("div", { class: "pager" });
    const headers = columns.map((column, index) => {
      const button = el("button", { type: "button", on: { click: () => sortBy(index) } }, column.title);
      return el("th", { scope: "col", "aria-sort": "none", class: column.num ? "num" : null }, button);
    });
    const table = el("table", { class: "data" }, el("caption", {}, caption), el("thead", {}, el("tr", {}, ...headers)), body);
    function row(index) {
      let tr = cache.get(index);
      if (tr) return tr;
      tr = el("tr", { tabindex: "-1", "data-row": index });
      columns.forEach((column, c) => {
        const value = cell(index, c);
        tr.append(el(c === 0 ? "th" : "td", { scope: c === 0 ? "row" : null, class: column.num ? "num" : null }, value instanceof Node ? value : value === null ? "\u2013" : String(value)));
      });
      if (onOpen) tr.addEventListener("click", (event) => { if (!event.target.closest("button")) onOpen(index); });
      cache.set(index, tr);
      return tr;
    }
    function render() {
      const size = paged ? pageSize : shown.length;
      const pages = Math.max(1, Math.ceil(shown.length / size || 1));
      if (page >= pages) page = pages - 1;
      const slice = shown.slice(page * size, page * size + size);
      // The first rows at once, the rest a chunk at a time after, so that a
      // search answers at once on a long table.
      const token = ++renderToken;
      body.replaceChildren(...slice.slice(0, firstRows).map(row));
      let next = firstRows;
      const more = () => {
        if (token !== renderToken || next >= slice.length) return;
        const chunk = document.createDocumentFragment();
        for (const i of slice.slice(next, next + 1000)) chunk.append(row(i));
        body.append(chunk);
        next += 1000;
        setTimeout(more, 0);
      };
      setTimeout(more, 0);
      const first = body.firstElementChild;
      if (first) first.tabIndex = 0;
      status.textContent = shown.length === count ? count + " rows" : shown.length + " of " + count + " rows";
      pager.replaceChildren();
      if (paged && pages > 1) {
        pager.append(el("button", { type: "button", disabled: page === 0, on: { click: () => { page--; render(); } } }, "Previous page"),
          el("span", {}, " page " + (page + 1) + " of " + pages + " "),
          el("button", { type: "button", disabled: page + 1 >= pages, on: { click: () => { page++; render(); } } }, "Next page"));
      }
    }
    function sortBy(index) {
      ascending = sortColumn === index ? !ascending : true;
      sortColumn = index;
      const key = columns[index].key || ((i) => cell(i, index));
      const keys = order.map((i) => { const v = key(i); return v instanceof Node ? v.textContent : v; });
      const positions = new Map(order.map((i, k) => [i, k]));
      order = order.slice().sort((a, b) => {
        const x = keys[positions.get(a)], y = keys[positions.get(b)];
        const c = typeof x === "number" && typeof y === "number" ? x - y : String(x).localeCompare(String(y), undefined, { numeric: true });
        return ascending ? c : -c;
      });
      headers.forEach((th, k) => th.setAttribute("aria-sort", k === index ? (ascending ? "ascending" : "descending") : "none"));
      filter(lastFilter);
    }
    let lastFilter = null;
    function filter(predicate) {
      lastFilter = predicate;
      shown = predicate ? order.filter(predicate) : order;
      page = 0;
      render();
    }
    body.addEventListener("keydown", (event) => {
      const tr = event.target.closest("tr");
      if (!tr) return;
      let next = null;
      if (event.key === "ArrowDown") next = tr.nextElementSibling;
      else if (event.key === "ArrowUp") next = tr.previousElementSibling;
      else if (event.key === "Home") next = body.firstElementChild;
      else if (event.key === "End") next = body.lastElementChild;
      else if ((event.key === "Enter" || event.key === " ") && onOpen && event.target === tr) { event.preventDefault(); onOpen(Number(tr.dataset.row)); return; }
      if (!next) return;
      event.preventDefault();
      tr.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    });
    render();
    const wrap = el("div", { class: "table-wrap" }, table);
    return { node: el("div", {}, status, wrap, pager), filter: filter, rowOf: row, label: filterLabel };
  }

  // ---- the module panel --------------------------------------------------
  const panel = el("aside", { id: "panel", class: "panel", hidden: true, "aria-labelledby": "panel-title" });
  function portTable(caption, ports, links) {
    const head = el("tr", {}, ...["port", "bid", "phy_id", "int_type", links].map((t) => el("th", { scope: "col" }, t)));
    const rows = ports.map((port, i) => el("tr", {},
      el("td", { class: "num" }, port[0]), el("td", { class: "num" }, port[1]),
      el("td", { class: "num" }, port[2]), el("td", { class: "num" }, port[3]),
      el("td", {}, ...(port.links ? port.links(i) : []))));
    return el("table", { class: "data small" }, el("caption", {}, caption), el("thead", {}, head), el("tbody", {}, ...rows));
  }
  function openModule(position) {
    const module = modules[position];
    if (!module) return;
    const heading = el("h2", { id: "panel-title", tabindex: "-1" }, "Module ", el("span", { class: "id" }, module[0]));
    const facts = el("dl", { class: "facts" },
      el("dt", {}, "type"), el("dd", {}, module[1] + (module[2] ? " (" + module[2] + ")" : "")),
      el("dt", {}, "nid"), el("dd", {}, module[3]),
      el("dt", {}, "DSP"), el("dd", {}, module[4]),
      el("dt", {}, "CPU cost"), el("dd", {}, module[6] ? "link dummy" : fixed(module[5])));
    const inputs = module[7].map((port, i) => Object.assign(port.slice(), {
      links: () => incoming[position].filter((e) => e[3] === port[0]).map((e) => el("span", { class: "conn" }, "from ", moduleButton(modules[e[0]][0]), ":" + e[1], port[4] ? " (loop cut)" : "")),
    }));
    const outputs = module[8].map((port, i) => Object.assign(port.slice(), {
      links: (k) => outgoing[position].filter((e) => e[1] === k).map((e) => el("span", { class: "conn" }, "to ", moduleButton(e[4]), "#" + e[3], e[2] < 0 ? " (no such module)" : "")),
    }));
    const named = messagesOf[position].map((k) => {
      const m = data.messages[k];
      return el("li", { class: "msg-" + m[0] }, m[0] + (m[1] ? "[" + m[1] + "]" : "") + ": " + m[2]);
    });
    panel.replaceChildren(heading,
      el("button", { type: "button", class: "close", on: { click: closePanel } }, "Close (Esc)"),
      facts, portTable("Inputs (list_port_rx)", inputs, "connected from"), portTable("Outputs (list_port_tx)", outputs, "connected to"),
      el("h3", {}, "Messages that name it"), named.length ? el("ul", { class: "messages" }, ...named) : note("None."));
    panel.hidden = false;
    panel.dataset.module = module[0];
    heading.focus();
    highlight(position);
    const node = picture && picture.nodes.get(position);
    if (node) node.scrollIntoView({ block: "nearest", inline: "nearest" });
  }
  function closePanel() {
    panel.hidden = true;
    highlight(-1);
  }
  document.addEventListener("keydown", (event) => { if (event.key === "Escape" && !panel.hidden) closePanel(); });

  function moduleTable(extraColumns) {
    const columns = [
      { title: "id", key: (i) => modules[i][0] }, { title: "type", num: true, key: (i) => modules[i][1] },
      { title: "name", key: (i) => modules[i][2] }, { title: "nid", num: true, key: (i) => modules[i][3] },
      { title: "DSP", num: true, key: (i) => modules[i][4] },
      { title: "CPU", num: true, key: (i) => (modules[i][5] === null ? -1 : modules[i][5]) },
      { title: "in", num: true, key: (i) => modules[i][7].length }, { title: "out", num: true, key: (i) => modules[i][8].length },
      { title: "buffers", num: true, key: buffersOf }].concat(extraColumns || []);
    const cells = [(m) => moduleButton(m[0]), (m) => m[1], (m) => m[2], (m) => m[3], (m) => m[4], (m) => (m[6] ? "link" : m[5] === null ? null : fixed(m[5])),
      (m) => m[7].length, (m) => m[8].length, (m) => buffersOf(m)];
    const table = dataTable({
      caption: "Every module of the analysed topology, in list order; sort by a heading, open a row with Enter",
      columns: columns, count: modules.length, paged: !data.full || modules.length > 5000,
      cell: (i, c) => (c < cells.length ? cells[c](modules[i], i) : columns[c].cell(i)), onOpen: openModule,
    });
    const haystack = modules.map((m) => (m[0] + " " + m[2] + " " + m[1]).toLowerCase());
    const search = el("input", { type: "search", id: "module-search", placeholder: "id, type or name", "aria-controls": "module-table" });
    search.addEventListener("input", () => {
      const wanted = search.value.trim().toLowerCase();
      table.filter(wanted ? (i) => haystack[i].includes(wanted) : null);
    });
    table.node.id = "module-table";
    return [el("label", { for: "module-search", class: "search" }, "Search modules ", search), table.node];
  }

  // ---- sections of a compile ---------------------------------------------
  function figure(name, value, key) {
    return [el("dt", {}, name), el("dd", { "data-k": key }, value)];
  }
  function overview() {
    const s = data.summary;
    const facts = el("dl", { class: "facts" },
      ...figure("topology", data.files.topology, "topology"), ...figure("resource file", data.files.resource, "resource"),
      ...figure("analysed topology", data.files.output, "output"),
      ...figure("product", data.product.type + ", subtype " + data.product.subtype, "product"),
      ...figure("analyser", data.product.analyser, "analyser"),
      ...figure("DSPs", s ? s.dsp_count : "\u2013", "dsp_count"),
      ...figure("result", (data.result === 0 && data.errors === 0 ? "done: " : "failed: ") + data.errors + " error(s), " + data.warnings + " warning(s)", "done"),
      ...figure("modules", modules.length, "modules"), ...figure("CPU budget per DSP", budget, "cpu_budget"));
    const parts = [facts];
    if (!s) {
      parts.push(note("No summary: " + data.no_summary));
      return section("overview", "Overview", ...parts);
    }
    const kinds = s.dsps.length ? Object.keys(s.dsps[0].physical) : [];
    const head = ["DSP", "modules", "CPU load against the budget", "buffers"].concat(kinds.map((k) => k + " in/out"), ["links out/in"]);
    const rows = s.dsps.map((d) => el("tr", { "data-dsp": d.dsp },
      el("th", { scope: "row" }, dspTitle(d.dsp, d.role)),
      el("td", { class: "num", "data-k": "modules" }, d.modules.length),
      el("td", { "data-k": "cpu_load", "data-value": fixed(d.cpu_load) }, loadBar(d.cpu_load, d.role, dspTitle(d.dsp, d.role))),
      el("td", { class: "num", "data-k": "buffers" }, d.buffers),
      ...kinds.map((k) => el("td", { class: "num", "data-k": "phy_" + k }, d.physical[k].inputs + "/" + d.physical[k].outputs)),
      el("td", { class: "num", "data-k": "links" }, d.links_out + "/" + d.links_in)));
    parts.push(el("table", { class: "data", id: "dsp-table" }, el("caption", {}, "Per DSP: load, buffers, physical ports per kind and links"),
      el("thead", {}, el("tr", {}, ...head.map((t) => el("th", { scope: "col" }, t)))), el("tbody", {}, ...rows)));
    if (s.warnings.length) {
      parts.push(el("h3", {}, "Warnings and notes of the summary"), el("ul", { class: "messages", id: "summary-warnings" },
        ...s.warnings.map((w) => el("li", { class: "msg-" + w.level }, w.level + ": " + w.text))));
    }
    if (!data.full) {
      parts.push(note("This topology has " + modules.length + " modules, more than " + data.full_limit +
        ": the page holds the overview, the messages, the module table (paged) and the DSP-level picture only."));
    }
    return section("overview", "Overview", ...parts);
  }
  function pictureSection(dsps, links, drawingReason) {
    const holder = el("div", { id: "picture-holder" });
    const template = document.getElementById("report-drawing");
    const drawing = template.content.querySelector("svg") ? template.content.cloneNode(true) : null;
    const parts = [];
    function show(built, label) {
      picture = built;
      holder.replaceChildren(...framed(built.svg, label));
    }
    const overviewOpen = (dsp) => {
      show(moduleGrid(dsp), "Picture of DSP " + dsp);
      holder.prepend(el("p", {}, el("button", { type: "button", on: { click: showOverview } }, "Back to the DSP-level picture"),
        " DSP " + dsp + ": modules in processing order; lines are connections inside the DSP."));
    };
    function showOverview() {
      picture = null;
      const image = dspPicture(dsps, links, overviewOpen);
      holder.replaceChildren(...framed(image, "DSP-level picture"));
    }
    if (drawing) {
      show(graphvizPicture(drawing), "Partition picture");
      parts.push(note("The drawing of mervane graph: one box per DSP with its load, each module with its cost; red lines cross DSPs, dashed lines feed inputs that cut a loop."));
    } else {
      if (drawingReason === "no_dot") {
        parts.push(note("Graphviz's dot was not found, so the page has no drawing of the modules. Install it (apt install graphviz) and compile again with --report, or draw it with: mervane graph ANALYSED.json -o picture.svg."));
      } else if (drawingReason === "large") {
        parts.push(note("With more than " + data.drawing_limit + " modules the page draws one box per DSP; open a DSP to see its modules. The whole drawing: mervane graph ANALYSED.json -o picture.svg."));
      } else if (drawingReason) {
        parts.push(note("No drawing: " + drawingReason));
      }
      if (dsps.length) showOverview();
    }
    return section("picture", "Partition picture", ...parts, holder);
  }
  function messagesSection(messages) {
    const levels = Array.from(new Set(messages.map((m) => m[0])));
    const wanted = new Set(levels);
    const table = dataTable({
      caption: "Every message of the call, in order", count: messages.length, paged: messages.length > 1000,
      columns: [{ title: "#", num: true, key: (i) => i }, { title: "level" }, { title: "code", num: true, key: (i) => messages[i][1] }, { title: "text" }, { title: "module" }],
      cell: (i, c) => {
        const m = messages[i];
        if (c === 0) return i + 1;
        if (c === 1) return el("span", { class: "level msg-" + m[0] }, m[0]);
        if (c === 2) return m[1];
        if (c === 3) return m[2];
        const span = el("span");
        for (const p of m[3]) span.append(moduleButton(modules[p][0]), " ");
        return span;
      },
    });
    const boxes = levels.map((level) => {
      const count = messages.filter((m) => m[0] === level).length;
      const box = el("input", { type: "checkbox", checked: true, "data-level": level });
      box.addEventListener("change", () => {
        if (box.checked) wanted.add(level); else wanted.delete(level);
        table.filter(wanted.size === levels.length ? null : (i) => wanted.has(messages[i][0]));
      });
      return el("label", { class: "level-filter" }, box, " " + level + " (" + count + ")");
    });
    return section("messages", "Messages", el("fieldset", {}, el("legend", {}, "Show levels"), ...boxes), table.node);
  }
  function loopsSection(loops, links) {
    const loopItems = loops.map((cut) => el("li", {}, "input ", moduleButton(cut.module), "#" + cut.input + ", fed by ", moduleButton(cut.source),
      " output " + cut.source_output, cut.via.length ? " via " + cut.via.join(", ") : "",
      cut.path.length ? el("div", { class: "path" }, "loop: ", ...cut.path.flatMap((id, k) => [k ? " \u2192 " : "", moduleButton(id)]), " \u2192 ", moduleButton(cut.module)) : ""));
    const linkItems = links.map((link) => el("li", {}, moduleButton(link.from), ":" + link.port + " (DSP " + link.from_dsp + ") \u2192 ",
      moduleButton(link.to), "#" + link.input + " (DSP " + link.to_dsp + ")", link.via.length ? el("span", {}, " via ", ...link.via.flatMap((id, k) => [k ? ", " : "", moduleButton(id)])) : ""));
    return section("loops", "Loops cut and links",
      el("h3", {}, "Inputs that cut a loop (" + loops.length + ")"), loops.length ? el("ul", { class: "plain" }, ...loopItems) : note("No loop was cut."),
      el("h3", {}, "Links between DSPs (" + links.length + ")"), links.length ? el("ul", { class: "plain" }, ...linkItems) : note("No link between DSPs."));
  }
  function imageSection(image) {
    if (!image) return section("image", "Image", note("The call built no flowchart image."));
    const parts = [el("dl", { class: "facts" },
      ...figure("file", image.file, "file"), ...figure("length", image.length + " bytes", "length"),
      ...figure("CRC-32", image.crc ? (image.crc.ok ? "ok, " : "MISMATCH, ") + "stored 0x" + (image.crc.stored >>> 0).toString(16).padStart(8, "0") + ", computed 0x" + (image.crc.computed >>> 0).toString(16).padStart(8, "0") : "\u2013", "crc"),
      ...(image.header ? [...figure("header version", image.header.version, "version"), ...figure("module records", image.header.module_count, "module_count"),
        ...figure("buffer counts per DSP", image.header.buffer_counts.join(", "), "buffer_counts")] : []))];
    for (const dsp of image.dsps || []) {
      const cols = ["index", "offset", "module_number", "type", "tag", "rx_num", "tx_num", "interface_type", "input_buffers", "output_buffers", "physical_ports"];
      parts.push(el("details", {}, el("summary", {}, "DSP " + dsp.dsp + ": " + dsp.records.length + " records"),
        el("div", { class: "table-wrap" }, el("table", { class: "data small" }, el("thead", {}, el("tr", {}, ...cols.map((c) => el("th", { scope: "col" }, c)))),
          el("tbody", {}, ...dsp.records.map((r) => el("tr", {}, ...cols.map((c) => el("td", {}, c === "physical_ports" ? r[c].map((p) => p.kind + " " + p.phy_id).join(", ") : Array.isArray(r[c]) ? r[c].join(" ") : r[c])))))))));
    }
    for (const problem of image.problems || []) parts.push(note(JSON.stringify(problem)));
    return section("image", "Image (flowchart.db, as mervane inspect decodes it)", ...parts);
  }

  // ---- sections of a comparison ------------------------------------------
  function diffSections() {
    const diff = data.diff, s = diff.summary;
    const changeOf = new Map();
    const mark = (id, kind) => { if (!changeOf.has(id)) changeOf.set(id, kind); };
    s.moved.forEach((m) => mark(m.module, "moved"));
    s.added.forEach((m) => mark(m.module, "added"));
    for (const k of s.listed) {
      const c = diff.changes[k];
      if (c.subject === "module") mark(c.module, "changed");
    }
    const sides = el("dl", { class: "facts" }, ...figure("A", diff.a, "a"), ...figure("B", diff.b, "b"), ...figure("compared", diff.kind, "kind"),
      ...figure("result", diff.same ? "same" : "different", "same"), ...figure("changes in all", diff.changes.length, "changes"),
      ...figure("follow-on changes", Object.entries(s.follow_on).map(([k, v]) => v + " " + k).join(", ") || "none", "follow_on"));
    const loadRows = s.dsps.map((d) => el("tr", { "data-dsp": d.dsp }, el("th", { scope: "row" }, dspTitle(d.dsp, d.role)),
      el("td", { "data-k": "load_before" }, d.load_before === undefined ? "\u2013" : loadBar(d.load_before, d.role, "before")),
      el("td", { "data-k": "load_after" }, d.load_after === undefined ? "\u2013" : loadBar(d.load_after, d.role, "after")),
      el("td", { class: "num" }, d.modules_before + " \u2192 " + d.modules_after), el("td", { class: "num" }, d.buffers_before + " \u2192 " + d.buffers_after)));
    const list = (title, id, items, text) => [el("h3", {}, title + " (" + items.length + ")"),
      items.length ? el("ul", { class: "plain", id: id }, ...items.map((m) => el("li", { class: "change-" + id, "data-module": m.module }, el("span", { class: "tag" }, id), " ", moduleButton(String(m.module)), text(m)))) : note("None.")];
    const listed = s.listed.map((k) => diff.changes[k]).filter((c) => !(c.subject === "module" && (c.meaning === "move" || c.meaning === "module_added" || c.meaning === "module_removed")));
    const describe = (c) => (c.subject === "module" ? "module " + c.module : c.subject + (c.dsp !== undefined ? " " + c.dsp : "")) + ": " +
      (c.field || "") + " " + (c.change === "changed" ? JSON.stringify(c.before) + " \u2192 " + JSON.stringify(c.after) : c.change);
    const overviewPart = section("overview", "Comparison", sides,
      el("table", { class: "data", id: "dsp-table" }, el("caption", {}, "Per DSP: the loads of both builds side by side"),
        el("thead", {}, el("tr", {}, ...["DSP", "load A", "load B", "modules", "buffers"].map((t) => el("th", { scope: "col" }, t)))), el("tbody", {}, ...loadRows)));
    const changesPart = section("changes", "Modules that changed",
      ...list("Moved to another DSP", "moved", s.moved, (m) => ": DSP " + m.dsp_before + " \u2192 " + m.dsp_after),
      ...list("Added", "added", s.added, () => ""), ...list("Removed", "removed", s.removed, () => ""),
      el("h3", {}, "Other changes that nothing above explains (" + listed.length + ")"),
      listed.length ? el("ul", { class: "plain", id: "other-changes" }, ...listed.map((c) => el("li", {}, describe(c)))) : note("None."));
    return { parts: [overviewPart, changesPart], changeOf: changeOf };
  }

  // ---- the page ------------------------------------------------------------
  const main = el("main", { id: "main" });
  const nav = el("nav", { "aria-label": "Sections" });
  const sections = [];
  let title;
  if (data.kind === "compile") {
    title = "Compile report: " + data.files.topology;
    const s = data.summary || { dsps: [], links: [] };
    sections.push(overview());
    sections.push(pictureSection(s.dsps, s.links, data.no_drawing));
    if (modules.length) sections.push(section("modules", "Modules (" + modules.length + ")", ...moduleTable()));
    sections.push(messagesSection(data.messages || []));
    if (data.full) {
      sections.push(loopsSection(data.loops || [], s.links));
      sections.push(imageSection(data.image));
    }
  } else {
    title = "Comparison report: " + data.diff.a + " \u2192 " + data.diff.b;
    const diff = diffSections();
    sections.push(...diff.parts);
    const dsps = data.diff.summary.dsps.map((d) => ({ dsp: d.dsp, role: d.role, cpu_load: d.load_after || 0, buffers: d.buffers_after,
      modules: modules.filter((m) => m[4] === d.dsp) }));
    sections.push(pictureSection(dsps, [], data.no_drawing));
    if (picture) {
      for (const [position, g] of picture.nodes) {
        const kind = diff.changeOf.get(modules[position][0]);
        if (kind) g.classList.add("diff-" + kind);
      }
      sections[sections.length - 1].append(el("p", { class: "legend" }, el("span", { class: "key diff-moved" }, "moved (thick dashed outline)"), " ",
        el("span", { class: "key diff-added" }, "added (thick solid outline)"), " ", el("span", { class: "key diff-changed" }, "changed (dotted outline)")));
    }
    if (modules.length) {
      const extra = [{ title: "change", key: (i) => diff.changeOf.get(modules[i][0]) || "", cell: (i) => diff.changeOf.get(modules[i][0]) || "" }];
      sections.push(section("modules", "Modules of B (" + modules.length + ")", ...moduleTable(extra)));
    }
  }
  document.title = title;
  for (const part of sections) {
    const heading = part.querySelector("h2");
    nav.append(el("a", { href: "#" + part.id }, heading.textContent));
    main.append(part);
  }
  document.body.append(el("header", {}, el("a", { href: "#main", class: "skip" }, "Skip to the report"), el("h1", {}, title), nav), el("div", { class: "layout" }, main, panel));
  document.body.dataset.ready = "1";
})();
