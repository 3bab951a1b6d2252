// The report page's script: renders the class the address names
// (#class-..., or a class name) from the schema embedded in #schema-data,
// filters the class tree as one types, and folds the tree by level. The
// page without it still shows the tree and the diagnostics.
(function () {
    'use strict';
    var data = JSON.parse(document.getElementById('schema-data').textContent);
    var S = data.s; // interned texts
    var C = data.c; // [name, id, superclass, level, applies-to, description, nodes]
    var D = data.d; // diagnostics
    var NAME = 0, ID = 1, SUPER = 2, LEVEL = 3, APPLIES = 4, DESCRIPTION = 5, NODES = 6;
    // The properties, [introducing class, category, name, type], numbered in
    // the order of their roots among the classes' nodes.
    var P = [];
    // Per class its nodes, each {property, flags, values}.
    var nodesOf = C.map(function (c, i) {
        var flat = c[NODES];
        var nodes = [];
        for (var at = 0; at < flat.length;) {
            var property = flat[at];
            var flags = flat[at + 1];
            var count = (flags & 1) + ((flags >> 1) & 1);
            if (property < 0) {
                property = P.length;
                P.push([i, data.p[3 * property], data.p[3 * property + 1],
                    data.p[3 * property + 2]]);
            }
            nodes.push({ property: property, flags: flags,
                values: flat.slice(at + 2, at + 2 + count) });
            at += 2 + count;
        }
        return nodes;
    });
    var FLAG_NAMES = ['Default', 'Range', 'Read-only', 'Visible'];
    var MAX_PER_LAYER = 14;

    var view = document.getElementById('view');
    var nav = document.getElementById('classes');
    var byId = new Map();
    var byName = new Map();
    var subclasses = C.map(function () { return []; });
    C.forEach(function (c, i) {
        byId.set(c[ID], i);
        var lower = S[c[NAME]].toLowerCase();
        if (!byName.has(lower)) byName.set(lower, i);
        if (c[SUPER] >= 0) subclasses[c[SUPER]].push(i);
    });
    var items = new Array(C.length);
    document.querySelectorAll('ul.tree li[data-c]').forEach(function (li) {
        items[Number(li.getAttribute('data-c'))] = li;
    });

    function el(tag, attributes, children) {
        var node = document.createElement(tag);
        Object.keys(attributes || {}).forEach(function (key) {
            node.setAttribute(key, attributes[key]);
        });
        (children || []).forEach(function (child) {
            node.append(child);
        });
        return node;
    }

    function classLink(i) {
        return el('a', { href: '#' + C[i][ID] }, [S[C[i][NAME]]]);
    }

    function chainOf(i) {
        var chain = [];
        for (; i >= 0; i = C[i][SUPER]) chain.unshift(i);
        return chain;
    }

    // The effective properties of class i in the property iterator's order:
    // walking the chain from the root, a class's node for a property
    // replaces what applies above and moves the property to the class's
    // place; each setting comes from the nearest class that sets it.
    function effectiveProperties(i) {
        var rows = new Map();
        chainOf(i).forEach(function (k) {
            nodesOf[k].forEach(function (node) {
                var before = rows.get(node.property);
                var settings = before ? before.settings.slice() : [null, null, null, null];
                var next = 0;
                for (var f = 0; f < 4; f++) {
                    if (!(node.flags & (1 << f))) continue;
                    // Read-only and visible carry their value in bits 4 and 5.
                    var value = f < 2 ? node.values[next++] : (node.flags >> (f + 2)) & 1;
                    settings[f] = { value: value, cls: k };
                }
                rows.delete(node.property);
                rows.set(node.property, { property: node.property, settings: settings });
            });
        });
        return Array.from(rows.values());
    }

    // The rows grouped by category, categories in the order they first come.
    function byCategory(rows) {
        var groups = new Map();
        rows.forEach(function (row) {
            var category = P[row.property][1];
            if (!groups.has(category)) groups.set(category, []);
            groups.get(category).push(row);
        });
        return groups;
    }

    function settingText(f, setting) {
        if (f >= 2) return setting.value ? 'Yes' : 'No';
        return S[setting.value];
    }

    function settingCell(i, row, f) {
        var setting = row.settings[f];
        if (!setting) return el('td', {}, []);
        var text = settingText(f, setting);
        var shown = text === '' ? el('span', { class: 'value empty' }, ['(empty)']) :
            el('span', { class: 'value' }, [text]);
        if (setting.cls === i)
            return el('td', { class: 'own', title: 'set by this class' }, [
                shown, el('span', { class: 'badge own' }, ['own'])]);
        if (setting.cls !== P[row.property][0])
            return el('td', { class: 'over' }, [shown, ' ', el('span', { class: 'from' }, [
                'set by ', classLink(setting.cls)])]);
        return el('td', {}, [shown]);
    }

    function propertyRow(i, row) {
        var property = P[row.property];
        var readOnly = row.settings[2] && row.settings[2].value;
        var hidden = row.settings[3] && !row.settings[3].value;
        var nameCell = el('td', {}, [S[property[2]]]);
        if (readOnly) nameCell.append(el('span', { class: 'badge ro' }, ['read-only']));
        if (hidden) nameCell.append(el('span', { class: 'badge hid' }, ['hidden']));
        var cells = [nameCell, el('td', {}, [S[property[3]]])];
        for (var f = 0; f < 4; f++) cells.push(settingCell(i, row, f));
        cells.push(el('td', {}, [property[0] === i ? 'this class' : property[0] >= 0 ?
            classLink(property[0]) : '']));
        return el('tr', { class: hidden ? 'hidden' : '', 'data-property': S[property[2]] }, cells);
    }

    function propertyTables(i) {
        var rows = effectiveProperties(i);
        var blocks = el('div', { class: 'categories' }, [
            el('h3', {}, ['Properties (' + rows.length + ')']),
            el('p', { class: 'legend' }, ['Settings this class sets are marked ',
                el('span', { class: 'badge own' }, ['own']),
                '; a setting a class below the one that introduced the property makes ' +
                'names that class.'])]);
        byCategory(rows).forEach(function (group, category) {
            var head = el('tr', {}, ['Property', 'Type'].concat(FLAG_NAMES, ['Introduced by'])
                .map(function (title) { return el('th', {}, [title]); }));
            blocks.append(el('h4', {}, [S[category] || '(no category)']), el('table', {
                class: 'props', 'data-category': S[category] }, [el('thead', {}, [head]),
                el('tbody', {}, group.map(function (row) { return propertyRow(i, row); }))]));
        });
        return blocks;
    }

    function diagnosticsOf(i) {
        var own = D.filter(function (d) { return d.c === i; });
        var section = el('div', { class: 'class-diagnostics' }, [el('h3', {}, ['Diagnostics'])]);
        if (own.length === 0) {
            section.append(el('p', { class: 'none' }, ['No problems for this class.']));
            return section;
        }
        var head = el('tr', {}, ['Line', 'Column', 'Severity', 'Code', 'Message', 'Category',
            'Property'].map(function (title) { return el('th', {}, [title]); }));
        section.append(el('table', { class: 'diagnostics' }, [el('thead', {}, [head]),
            el('tbody', {}, own.map(function (d) {
                return el('tr', { class: d.severity }, [String(d.line), String(d.column),
                    d.severity, d.code, d.message, d.category || '', d.property || ''].map(function (text) {
                    return el('td', {}, [text]);
                }));
            }))]));
        return section;
    }

    // Ancestors and subclasses to depth 2 as a layered tree: one row per
    // level, each row in the order of its superclasses, so edges rarely
    // cross. A row holds at most MAX_PER_LAYER classes and says how many
    // more there are.
    function neighbourhood(i) {
        var layers = [];
        var chain = chainOf(i).slice(-3);
        chain.forEach(function (k) { layers.push([k]); });
        var below = [i];
        for (var depth = 0; depth < 2; depth++) {
            below = [].concat.apply([], below.map(function (k) { return subclasses[k]; }));
            if (below.length === 0) break;
            layers.push(below);
        }
        var svgNs = 'http://www.w3.org/2000/svg';
        var svg = document.createElementNS(svgNs, 'svg');
        var rowHeight = 56, boxHeight = 24, gap = 12;
        var placed = new Map();
        var width = 0;
        var shapes = [];
        layers.forEach(function (layer, row) {
            var shown = layer.slice(0, MAX_PER_LAYER);
            var x = gap;
            shown.forEach(function (k) {
                var w = Math.max(40, S[C[k][NAME]].length * 7 + 16);
                placed.set(k, { x: x, y: gap + row * rowHeight, w: w });
                shapes.push(k);
                x += w + gap;
            });
            if (layer.length > shown.length) {
                placed.set('more' + row, { x: x, y: gap + row * rowHeight, w: 90,
                    more: layer.length - shown.length });
                shapes.push('more' + row);
                x += 90 + gap;
            }
            width = Math.max(width, x);
        });
        function add(parent, tag, attributes) {
            var node = document.createElementNS(svgNs, tag);
            Object.keys(attributes).forEach(function (key) {
                node.setAttribute(key, attributes[key]);
            });
            parent.append(node);
            return node;
        }
        shapes.forEach(function (k) {
            var box = placed.get(k);
            var up = typeof k === 'number' && C[k][SUPER] >= 0 ? placed.get(C[k][SUPER]) : null;
            if (up) add(svg, 'line', { x1: box.x + box.w / 2, y1: box.y, x2: up.x + up.w / 2,
                y2: up.y + boxHeight });
        });
        shapes.forEach(function (k) {
            var box = placed.get(k);
            var group = svg;
            var label = box.more ? '+' + box.more + ' more' : S[C[k][NAME]];
            if (!box.more) {
                group = add(svg, 'a', { href: '#' + C[k][ID], class: k === i ? 'current' : '' });
                add(group, 'title', {}).textContent = S[C[k][NAME]];
            }
            add(group, 'rect', { x: box.x, y: box.y, width: box.w, height: boxHeight, rx: 4 });
            add(group, 'text', { x: box.x + 8, y: box.y + 16 }).textContent = label;
        });
        svg.setAttribute('width', width);
        svg.setAttribute('height', gap * 2 + (layers.length - 1) * rowHeight + boxHeight);
        return el('div', { class: 'neighbourhood' }, [svg]);
    }

    function classView(i) {
        var c = C[i];
        var crumbs = el('nav', { class: 'crumbs' }, []);
        chainOf(i).forEach(function (k, position) {
            if (position > 0) crumbs.append(' \u203a ');
            crumbs.append(k === i ? el('b', {}, [S[C[k][NAME]]]) : classLink(k));
        });
        var parts = [crumbs, el('h2', { class: 'class-name' }, [S[c[NAME]]])];
        var meta = 'Level ' + c[LEVEL];
        if (S[c[APPLIES]]) meta += ', applies to ' + S[c[APPLIES]];
        parts.push(el('p', { class: 'meta' }, [meta]));
        if (c[SUPER] >= 0)
            parts.push(el('p', { class: 'superclass' }, ['Superclass: ', classLink(c[SUPER])]));
        if (S[c[DESCRIPTION]]) parts.push(el('p', { class: 'description' }, [S[c[DESCRIPTION]]]));
        var below = el('p', { class: 'subclasses' }, ['Subclasses: ']);
        if (subclasses[i].length === 0) below.append('none');
        subclasses[i].forEach(function (k, position) {
            if (position > 0) below.append(', ');
            below.append(classLink(k));
        });
        parts.push(below, neighbourhood(i), propertyTables(i), diagnosticsOf(i));
        return parts;
    }

    var selected = null;

    function openInTree(i) {
        if (selected) selected.classList.remove('selected');
        selected = items[i] || null;
        if (!selected) return;
        selected.classList.add('selected');
        for (var k = C[i][SUPER]; k >= 0; k = C[k][SUPER]) {
            if (items[k]) items[k].classList.remove('closed');
        }
        var top = selected.getBoundingClientRect().top - nav.getBoundingClientRect().top;
        if (top < 0 || top > nav.clientHeight - 30) nav.scrollTop += top - nav.clientHeight / 3;
    }

    function route() {
        var key = '';
        try {
            key = decodeURIComponent(location.hash.slice(1));
        } catch (e) {
            key = location.hash.slice(1);
        }
        var i = byId.has(key) ? byId.get(key) : byName.get(key.toLowerCase());
        if (!data.loaded || i === undefined) {
            view.hidden = !data.loaded;
            view.removeAttribute('data-class');
            view.replaceChildren(el('p', { class: 'hint' }, [
                'Choose a class in the tree, or find it by its name or a property\'s name.']));
            if (selected) selected.classList.remove('selected');
            selected = null;
            return;
        }
        view.replaceChildren.apply(view, classView(i));
        view.hidden = false;
        view.setAttribute('data-class', S[C[i][NAME]]);
        openInTree(i);
        window.scrollTo(0, 0);
        document.title = S[C[i][NAME]] + ' \u2013 ' + initialTitle;
    }

    // Folding: every class with subclasses gets a toggle; the level buttons
    // open the tree down to a level.
    function addToggles() {
        items.forEach(function (li, i) {
            if (!li) return;
            var toggle = subclasses[i].length ?
                el('button', { class: 'twist', type: 'button', 'aria-label': 'fold' }, []) :
                el('span', { class: 'leaf' }, []);
            li.prepend(toggle);
        });
        nav.addEventListener('click', function (event) {
            var button = event.target.closest('button.twist');
            if (!button) return;
            button.parentElement.classList.toggle('closed');
            markToggles();
        });
    }

    function markToggles() {
        nav.querySelectorAll('button.twist').forEach(function (button) {
            button.textContent = button.parentElement.classList.contains('closed') ?
                '\u25b8' : '\u25be';
        });
    }

    function showLevels(levels) {
        items.forEach(function (li, i) {
            if (li) li.classList.toggle('closed', C[i][LEVEL] + 1 >= levels);
        });
        markToggles();
    }

    function addLevelButtons() {
        var deepest = C.reduce(function (most, c) { return Math.max(most, c[LEVEL]); }, 0);
        var box = document.getElementById('levels');
        box.append('Show levels: ');
        for (var level = 1; level <= deepest + 1; level++) {
            box.append(el('button', { type: 'button', 'data-levels': level }, [String(level)]));
        }
        box.append(el('button', { type: 'button', 'data-levels': deepest + 1 }, ['all']));
        box.addEventListener('click', function (event) {
            var button = event.target.closest('button[data-levels]');
            if (button) showLevels(Number(button.getAttribute('data-levels')));
        });
    }

    var searchTexts = null;

    // Per class its name and the names of the properties its own nodes
    // declare or set, in lower case.
    function texts() {
        if (!searchTexts) {
            searchTexts = C.map(function (c, i) {
                return [S[c[NAME]].toLowerCase()].concat(nodesOf[i].map(function (node) {
                    return S[P[node.property][2]].toLowerCase();
                }));
            });
        }
        return searchTexts;
    }

    var foldedBeforeSearch = null;

    // Shows the classes whose name or own property names hold the text, with
    // their superclasses so that each stays in its place in the tree.
    function search(text) {
        var query = text.trim().toLowerCase();
        var matches = document.getElementById('matches');
        if (!query) {
            items.forEach(function (li) {
                if (!li) return;
                li.hidden = false;
                li.classList.remove('hit');
            });
            if (foldedBeforeSearch) {
                items.forEach(function (li, i) {
                    if (li) li.classList.toggle('closed', foldedBeforeSearch[i]);
                });
                foldedBeforeSearch = null;
                markToggles();
            }
            matches.textContent = '';
            return;
        }
        if (!foldedBeforeSearch) {
            foldedBeforeSearch = items.map(function (li) {
                return li && li.classList.contains('closed');
            });
        }
        var all = texts();
        var shown = new Array(C.length).fill(false);
        var found = 0;
        for (var i = C.length - 1; i >= 0; i--) {
            var hit = all[i].some(function (t) { return t.indexOf(query) >= 0; });
            if (hit) found++;
            if (items[i]) items[i].classList.toggle('hit', hit);
            if (hit || shown[i]) {
                shown[i] = true;
                if (C[i][SUPER] >= 0) shown[C[i][SUPER]] = true;
            }
        }
        items.forEach(function (li, k) {
            if (!li) return;
            li.hidden = !shown[k];
            li.classList.toggle('closed', false);
        });
        markToggles();
        matches.textContent = found === 1 ? '1 class matches.' : found + ' classes match.';
    }

    var initialTitle = document.title;
    addToggles();
    addLevelButtons();
    showLevels(C.length > 400 ? 2 : Infinity);
    var input = document.getElementById('search');
    input.addEventListener('input', function () { search(input.value); });
    document.getElementById('finder').hidden = false;
    window.addEventListener('hashchange', route);
    route();
    document.documentElement.setAttribute('data-ready', '1');
})();
